namespace halvex::app {}
