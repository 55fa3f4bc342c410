#pragma once
// The waiting step as a class operation, for the units that call it that way.

class TWait {
public:
    // Sleeps FInterval milliseconds, then lets the main thread's loop run what is pending.
    static void Exec(int FInterval);
};
