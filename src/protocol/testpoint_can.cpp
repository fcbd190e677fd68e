namespace halvex::protocol {}
