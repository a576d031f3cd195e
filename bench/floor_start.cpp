// The floor of any run: a program that starts, linked as the tool is, and does nothing.
int main()
{
    return 0;
}
