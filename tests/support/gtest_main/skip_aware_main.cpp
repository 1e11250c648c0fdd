// GoogleTest's main for every test program: a program whose tests were all skipped (none passed, none
// failed) exits with the code CTest's SKIP_RETURN_CODE names, so CTest lists it as skipped, not passed.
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
