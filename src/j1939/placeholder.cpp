namespace halvex::j1939 {}
