// A program that only loads the libraries it is linked with, so that the dynamic linker's lookups can be logged.
int main()
{
    return 0;
}
