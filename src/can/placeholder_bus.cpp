namespace halvex::can {}
