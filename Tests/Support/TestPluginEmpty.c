/* A native plug-in without any of the engine's entry points. */
int TestPluginEmptyAnswer(void)
{
    return 7;
}
