// Exports a couple of C functions the way the stand-in private libraries do.

extern "C" __attribute__((visibility("default"))) int CorvaneProbeAnswer() { return 42; }

extern "C" __attribute__((visibility("default"))) int CorvaneProbeNextTicket()
{
    static int ticket = 0;
    return ++ticket;
}
