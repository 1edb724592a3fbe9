/*
 * Builds a three-deep exception chain by raising a new exception inside each catch block, then
 * checks that each level keeps its own class and message, and that Abort throws an EAbort which a
 * plain Exception handler also catches.
 */
#include "Platform/Core/Exception.h"
#include <gtest/gtest.h>

TEST(Exception, OuterKeepsInnerChainAndTypes) {
    try {
        try {
            try {
                throw EConvertError("innermost");
            } catch (...) {
                RaiseOuterException(EInvalidOperation("middle"));
            }
        } catch (...) {
            RaiseOuterException(Exception("outer"));
        }
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "outer");
        ASSERT_NE(e.InnerException(), nullptr);
        EXPECT_STREQ(e.InnerException()->ClassName(), "EInvalidOperation");
        EXPECT_EQ(e.BaseException().Message(), "innermost");
        EXPECT_STREQ(e.BaseException().ClassName(), "EConvertError");
        // Raise must throw the innermost object with its own type, although it is reached through
        // a base class reference.
        EXPECT_THROW(e.BaseException().Raise(), EConvertError);
    }
}

TEST(Exception, AbortIsSilentCancelClass) {
    EXPECT_THROW(Abort(), EAbort);
    try {
        Abort();
    } catch (const Exception& e) {
        EXPECT_NE(dynamic_cast<const EAbort*>(&e), nullptr);
    }
}
