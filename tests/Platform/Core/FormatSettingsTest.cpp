#include "Platform/Core/FormatSettings.h"

#include <gtest/gtest.h>

TEST(FormatSettings, DefaultsAreTheJapaneseLocale) {
    const TFormatSettings s = DefaultFormatSettings();
    EXPECT_EQ(s.ShortDateFormat, "yyyy/MM/dd");
    EXPECT_EQ(s.DateSeparator, QChar('/'));
    EXPECT_EQ(s.TimeSeparator, QChar(':'));
    EXPECT_EQ(s.ThousandSeparator, QChar(','));
    EXPECT_EQ(s.DecimalSeparator, QChar('.'));
    EXPECT_EQ(s.TimeAMString, "午前");
    EXPECT_EQ(s.LongMonthNames.size(), 12);
    EXPECT_EQ(s.LongDayNames.value(0), "日曜日");
}

TEST(FormatSettings, SetNotifiesSubscribersAndDefaultsStayApart) {
    const TFormatSettings saved = FormatSettings();
    int calls = 0;
    QString seen;
    const int id = SubscribeFormatSettingsChanged([&] {
        ++calls;
        seen = FormatSettings().ShortDateFormat;
    });
    TFormatSettings changed = saved;
    changed.ShortDateFormat = "dd.MM.yyyy";
    SetFormatSettings(changed);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, "dd.MM.yyyy") << "subscribers run after the change";
    EXPECT_EQ(DefaultFormatSettings().ShortDateFormat, "yyyy/MM/dd");

    UnsubscribeFormatSettingsChanged(id);
    SetFormatSettings(saved);
    EXPECT_EQ(calls, 1);
}
