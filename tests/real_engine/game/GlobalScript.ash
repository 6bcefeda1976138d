// Checks log a line each: "check NAME ok" or "check NAME FAILED: why".
import void Check(String name, bool passed, String why);
