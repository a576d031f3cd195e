// LeakSanitizer's defaults, built into every program of a build under it, so that each runs the
// same from CTest, a test's child or a shell. glibc's newlocale splits LOCPATH into a list that
// it keeps for the life of the process, which LeakSanitizer would report as a leak (and fail the
// process, losing its output) whenever LOCPATH is set; the summary of what was suppressed would
// go to standard error, where the tool writes nothing.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
