// Linked into sanitizer builds only. PAPPL 1.3.1's main loop keeps the
// command line's option list (made by libcups's cupsAddOption) until the
// process ends, and sub-commands exit without freeing it.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libcups.so\nleak:libpappl.so\n";
}
