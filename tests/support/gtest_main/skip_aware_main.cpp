// GoogleTest's main for every test program: a program whose tests were all skipped (none passed, none
// failed) exits with the code CTest's SKIP_RETURN_CODE names, so CTest lists it as skipped, not passed; under
// ThreadSanitizer it also names the uninstrumented libraries whose inner workings it cannot judge.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    const testing::UnitTest& run = *testing::UnitTest::GetInstance();
    // A program with one skipped case beside passing ones passed: its skip stays in its own output.
    if (rc == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0 && run.failed_test_count() == 0)
        return 77;
    return rc;
}

#if defined(__SANITIZE_THREAD__)
// Qt, cpp-httplib, OpenAL and Mesa's software GL driver come as shared libraries not built with
// ThreadSanitizer: what their compiled code does to synchronise (Qt's own locks around its lazily built codec
// tables, the HTTP server's worker pool in the service doubles, OpenAL's mixer thread, llvmpipe's rasterising
// threads) is invisible to it, so their internal work on two threads shows as races inside them. Races in our
// own code are still seen. (Kept here, in the object every test program links, so that each has it.)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so\n"
           "called_from_lib:libcpp-httplib.so\n"
           "called_from_lib:libopenal.so\n"
           // Mesa unloads its driver with the last context, and a called_from_lib library must stay loaded.
           "race:swrast_dri.so\n";
}
#endif
