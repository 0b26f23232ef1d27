// A loadable library that lacks the communication engine's export.
extern "C" int NotTheCommEngine()
{
    return 0;
}
