"""Stand-in for the office suite's com.sun.star.beans module (worker script tests)."""


class PropertyValue:
    def __init__(self):
        self.Name = ""
        self.Value = None
