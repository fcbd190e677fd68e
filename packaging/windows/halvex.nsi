; The Windows installer: per-machine into Program Files\Halvex, halvexctl on
; the system PATH, Start-menu entries, and an uninstaller listed under the
; installed programs. Built by scripts/windows-package.sh with Debian's makensis:
;   makensis -DVERSION=<project version> -DSTAGE=<installed files> -DOUTFILE=<setup.exe>
;            -DFILE_LISTS=<folder with install-files.nsh, uninstall-files.nsh> -DSIZE_KB=<size> halvex.nsi
; The two lists name every file and folder of STAGE: the installer writes
; those, and the uninstaller deletes those and nothing else, so that a file a
; user put beside the programs (can_config.local.yaml, notes) stays, and with
; it the folder.
; Options of a silent install: /S, /NOPATH (halvexctl stays off PATH), /D=<folder>.
; A 64-bit installer for 64-bit programs (it also runs where no 32-bit
; subsystem is, as under a 64-bit-only Wine).
Target amd64-unicode
SetCompressor /SOLID lzma

!ifndef VERSION | STAGE | OUTFILE | FILE_LISTS | SIZE_KB
  !error "VERSION, STAGE, OUTFILE, FILE_LISTS and SIZE_KB must be defined"
!endif
!define PRODUCT "Halvex"
!define PUBLISHER "Brelm"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvex"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
!define MENU_ENTRY "$SMPROGRAMS\${PRODUCT}.lnk"
!define PROMPT_ENTRY "$SMPROGRAMS\${PRODUCT} command prompt.lnk"

!include "MUI2.nsh"
!include "x64.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "WinMessages.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
ShowInstDetails show
BrandingText "${PRODUCT} ${VERSION} Setup"

; What Explorer shows in the installer's file properties.
VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${STAGE}\assets\halvex.ico"
!define MUI_UNICON "${STAGE}\assets\halvex.ico"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE ChooseInstallFolder
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; A folder that holds files of its own and no Halvex gets a Halvex folder of
; ours inside it: the uninstaller may then remove its folder, and the other
; files never mix with the program's.
Function ChooseInstallFolder
  ; $3: the entries in the folder, 0 when it is missing
  StrCpy $3 0
  FindFirst $1 $2 "$INSTDIR\*.*"
  ${DoWhile} $2 != ""
    ${If} $2 != "."
    ${AndIf} $2 != ".."
      IntOp $3 $3 + 1
    ${EndIf}
    FindNext $1 $2
  ${Loop}
  FindClose $1
  ${If} $3 > 0
  ${AndIfNot} ${FileExists} "$INSTDIR\halvexctl.exe"
    StrCpy $INSTDIR "$INSTDIR\${PRODUCT}"
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView 64
FunctionEnd

Section "Halvex" SecMain
  SectionIn RO
  ; A silent install has no folder page; /D= is judged here the same way.
  ${If} ${Silent}
    Call ChooseInstallFolder
  ${EndIf}
  !include "${FILE_LISTS}\install-files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "${MENU_ENTRY}" "$INSTDIR\halvex.exe" "" "$INSTDIR\halvex.exe" 0
  ; Opens in the installation folder (the working folder of the entry).
  CreateShortcut "${PROMPT_ENTRY}" "$SYSDIR\cmd.exe" "/k halvexctl.exe --version"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\halvex.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The entry is added only when PATH does not name the folder yet, and noted in
; the uninstall key, so that the uninstaller takes away exactly what was added.
; A PATH longer than the installer's strings is left as it is rather than cut.
Section "halvexctl on PATH" SecPath
  ClearErrors
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 "$0;$INSTDIR"
  ${If} ${Errors}
  ${OrIf} $0 == ""
  ${OrIf} $1 >= ${NSIS_MAX_STRLEN}
    DetailPrint "PATH cannot be extended here; halvexctl.exe is in $INSTDIR"
    Return
  ${EndIf}
  ${WordAdd} "$0" ";" "+$INSTDIR" $1
  ${If} $1 != $0
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "AddedPathEntry" "$INSTDIR"
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  ${EndIf}
SectionEnd

; After the sections: it names one of them.
Function .onInit
  SetShellVarContext all
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOPATH" $1
  ${IfNot} ${Errors}
    SectionSetFlags ${SecPath} 0
  ${EndIf}
FunctionEnd

LangString DESC_SecMain ${LANG_ENGLISH} "The window halvex.exe, halvexctl.exe and the Qt libraries they need."
LangString DESC_SecPath ${LANG_ENGLISH} "Adds the installation folder to the system PATH, so that halvexctl runs from any command prompt."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecMain} $(DESC_SecMain)
  !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} $(DESC_SecPath)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Only what the installer wrote goes; the user's log (in %LOCALAPPDATA%\halvex)
; and any file the user added stay, and so does a folder that still holds one.
Section "Uninstall"
  Delete "${MENU_ENTRY}"
  Delete "${PROMPT_ENTRY}"
  ClearErrors
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "AddedPathEntry"
  ${IfNot} ${Errors}
  ${AndIf} $1 != ""
    ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
    ${WordAdd} "$0" ";" "-$1" $2
    ${If} $2 != $0
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$2"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
    ${EndIf}
  ${EndIf}
  !include "${FILE_LISTS}\uninstall-files.nsh"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
