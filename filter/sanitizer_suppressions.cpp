// Linked into sanitizer builds only. libcups 2.4's cupsMarkOptions leaks an
// option it adds for "media"; the scheduler runs the filter with its own
// environment, so the suppression travels inside the program.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libcups.so\n";
}
