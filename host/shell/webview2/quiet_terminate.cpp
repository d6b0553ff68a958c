// The terminate handler velunor.exe links in place of libstdc++'s verbose one.
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {

// libstdc++'s default handler names the escaping exception on standard error, demangling its type, and a
// window program has no standard error to show it on; defined here, the static executable leaves out the
// demangler and the stream code it brings. main catches every exception, so this runs only for one that
// leaves a noexcept function, and ends the program as the verbose handler would after its message.
void __verbose_terminate_handler()
{
    std::abort();
}

} // namespace __gnu_cxx
