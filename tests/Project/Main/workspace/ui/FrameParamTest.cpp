// The parameter frame on its own: how it takes a statement's parameter list (answer, values kept
// by name), what it remembers, the type question and the values it writes, and a picture of it
// in the light and the dark skin.
#include "Project/Main/workspace/ui/FrameParam.h"

#include "Platform/Core/Exception.h"
#include "Platform/Grid/DataSetModel.h"
#include "Platform/Grid/GridBandedView.h"
#include "Project/Main/data-access/CustomDsMod.h"
#include "Project/Main/workspace/ui/FormParamType.h"
#include "tests/support/QtPrint.h"
#include "tests/support/SkinScreenshot.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds the list as a parsed statement without type information would hand it over: type unknown
// and value null, so a type or value found in the frame afterwards came from the frame itself.
TParamList ParamsNamed(const QStringList& names) {
    TParamList l;
    for (const QString& n : names)
        l.push_back(TParamInfo{n, TFieldType::ftUnknown, QVariant(), 0});
    return l;
}

// What the user's typing into a cell of the frame's grid does.
void TypeParamCell(TFrameParam& f, const QString& name, const QString& field, const QString& text) {
    // A failed ASSERT in this helper ends the helper but not the calling test, which goes on with
    // the cell unchanged.
    TDataSetModel* m = f.ParamModel;
    int col = -1;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->FieldAt(c) && m->FieldAt(c)->FieldName() == field)
            col = c;
    ASSERT_GE(col, 0) << field.toStdString();
    for (int r = 0; r < m->rowCount(); ++r) {
        // Puts the dataset cursor on the row that the model index below addresses. First and
        // MoveBy(r) have to be repeated for each r, because MoveBy counts from the current record.
        f.ParamCds.First();
        f.ParamCds.MoveBy(r);
        if (f.ParamCds.FieldByName(QStringLiteral("Name"))->AsString() == name) {
            ASSERT_TRUE(m->setData(m->index(r, col), text, Qt::EditRole));
            // Ends the edit that the cell write began, so the value is in the table before the
            // test asks the frame for it.
            f.ParamCds.CheckBrowseMode();
            return;
        }
    }
    FAIL() << "no row " << name.toStdString();
}

// Returns the first match, or null when the name is missing. The pointer leads into the given list
// and is valid no longer than that list.
const TParamInfo* FindParamOf(const TParamList& l, const QString& name) {
    for (const TParamInfo& p : l)
        if (p.ParamName == name)
            return &p;
    return nullptr;
}

// Answers the type question when it comes up: the type to choose and the button to press.
void AnswerTypeQuestion(const QString& type, const char* button, QStringList* askedNames) {
    // The question is modal, so the call that raises it does not return until it is answered. A
    // timer started beforehand still ticks in the dialog's own event loop and can answer from
    // there. It keeps polling until a dialog turns up, so askedNames has to live that long.
    auto* timer = new QTimer(qApp);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, type, button, askedNames] {
        auto* d = qobject_cast<TFormParamType*>(QApplication::activeModalWidget());
        if (!d)
            return;
        // Stopped before the click, so one call answers exactly one question. A second question
        // needs a second call.
        timer->stop();
        timer->deleteLater();
        if (askedNames)
            *askedNames << d->LbPramName->text();
        // The type is picked by its shown text. findText gives -1 for an unknown text, which would
        // leave the box without a choice.
        d->CbDataType->setCurrentIndex(d->CbDataType->findText(type));
        // The button is found by its object name, such as BtnOK, and not by its caption.
        d->findChild<QPushButton*>(QString::fromLatin1(button))->click();
    });
    timer->start();
}

TEST(FrameParam, SameNamesTwiceKeepTheValuesAndLetTheRunGoOn) {
    TFrameParam f(nullptr, nullptr);
    // True reports a new list whose values are still to be given; false lets the statement run.
    EXPECT_TRUE(f.SetParamValueListEdit(ParamsNamed({"a", "b"}), false));
    TypeParamCell(f, "a", "Value", "1");
    TypeParamCell(f, "b", "Value", "二");
    // The new list carries null values, yet the typed ones stay: the same names in the same order
    // count as the list already shown.
    EXPECT_FALSE(f.SetParamValueListEdit(ParamsNamed({"a", "b"}), false));
    EXPECT_EQ(FindParamOf(f.ParamList(), "a")->Value.toString(), "1");
    EXPECT_EQ(FindParamOf(f.ParamList(), "b")->Value.toString(), "二");
    // Another order of the same names is a new list, each name keeping its value.
    EXPECT_TRUE(f.SetParamValueListEdit(ParamsNamed({"b", "a"}), false));
    EXPECT_EQ(FindParamOf(f.ParamList(), "a")->Value.toString(), "1");
    EXPECT_EQ(FindParamOf(f.ParamList(), "b")->Value.toString(), "二");
    // An empty list empties the table and lets a statement without parameters run.
    EXPECT_FALSE(f.SetParamValueListEdit({}, false));
    EXPECT_TRUE(f.ParamCds.IsEmpty());
}

TEST(FrameParam, ANameSeenBeforeGetsItsValueBackButAnEmptyValueIsNotRemembered) {
    TFrameParam f(nullptr, nullptr);
    f.SetCommandMode(true);
    // The types given here matter later: the same names come back untyped, and the integer type
    // must then be found in the frame's memory.
    f.SetParamValueListEdit({TParamInfo{"id", TFieldType::ftInteger, QVariant(), 0},
                             TParamInfo{"memo", TFieldType::ftWideString, QVariant(), 0}},
                            false);
    TypeParamCell(f, "id", "Value", "42");
    f.ParamValueToDataSet();
    // Two parameters were written but one is remembered: memo had no value, so it leaves no entry
    // behind.
    ASSERT_EQ(f.OldParamValues().size(), 1u);
    EXPECT_EQ(f.OldParamValues()[0].ParamName, "id");
    // Other statements in between.
    f.SetParamValueListEdit(ParamsNamed({"x"}), false);
    f.SetParamValueListEdit(ParamsNamed({"y"}), false);
    // True although both names were seen before, because the list shown just now was the one with
    // y.
    EXPECT_TRUE(f.SetParamValueListEdit(ParamsNamed({"id", "memo"}), false));
    EXPECT_EQ(FindParamOf(f.ParamList(), "id")->Value.toString(), "42");
    EXPECT_EQ(FindParamOf(f.ParamList(), "id")->FieldType, TFieldType::ftInteger);
    // Nothing given is an empty entry, not a NULL.
    const TParamInfo* memo = FindParamOf(f.ParamList(), "memo");
    ASSERT_NE(memo, nullptr);
    EXPECT_FALSE(memo->Value.isNull());
    EXPECT_EQ(memo->Value.toString(), "");
    // A reset keeps names and types and clears the values.
    EXPECT_FALSE(f.SetParamValueListEdit(ParamsNamed({"id", "memo"}), true));
    EXPECT_EQ(FindParamOf(f.ParamList(), "id")->Value.toString(), "");
    EXPECT_EQ(FindParamOf(f.ParamList(), "id")->FieldType, TFieldType::ftInteger);
}

TEST(FrameParam, NamesAndValuesOfAnyLengthAreKeptWhole) {
    TFrameParam f(nullptr, nullptr);
    f.SetCommandMode(true);
    // The name is 60 characters long and the value 3 * 40 + 3 = 123. The closing "end" would be
    // the first part lost if a column size cut the text.
    const QString name = QString(60, u'n');
    const QString value = QString::fromUtf8("長い値").repeated(40) + QStringLiteral("end");
    f.SetParamValueListEdit({TParamInfo{name, TFieldType::ftWideString, QVariant(), 0}}, false);
    TypeParamCell(f, name, "Value", value);
    f.ParamValueToDataSet();
    ASSERT_EQ(f.ParamList().size(), 1u);
    EXPECT_EQ(f.ParamList()[0].ParamName, name);
    EXPECT_EQ(f.ParamList()[0].Value.toString(), value);
}

TEST(FrameParam, AnEmptyValueOfANonTextTypeStopsTheRunAndTheNullMarkerChoosesNull) {
    TFrameParam f(nullptr, nullptr);
    f.SetCommandMode(true);
    f.SetParamValueListEdit({TParamInfo{"n", TFieldType::ftInteger, QVariant(), 0},
                             TParamInfo{"s", TFieldType::ftWideString, QVariant(), 0}},
                            false);
    // Caught by hand instead of with EXPECT_THROW, because the message must also name the
    // parameter that stopped the run.
    try {
        f.ParamValueToDataSet();
        ADD_FAILURE() << "an empty integer ran";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains("「n」")) << e.Message().toStdString();
    }
    TypeParamCell(f, "n", "Value", TFrameParam::NullText());
    // Nothing but n has changed since the failed run, so the empty text in s was no obstacle: a
    // text type accepts it as a value.
    EXPECT_NO_THROW(f.ParamValueToDataSet());
    EXPECT_TRUE(FindParamOf(f.ParamList(), "n")->Value.isNull());
    // The empty text stays an empty text.
    EXPECT_FALSE(FindParamOf(f.ParamList(), "s")->Value.isNull());
}

TEST(FrameParam, TheTypeQuestionTypesTheUntypedParametersAndAllSameAsksOnce) {
    struct TCase {
        const char* Name;
        const char* Button;
        // How many questions are expected, which is also the number of names the answering timer
        // collects.
        int Asked;
        // The type p2 ends up with. With BtnOK it comes from the second answer, Date; with BtnAll
        // the LargeInt chosen for p1 is carried over.
        TFieldType Second;
    };
    const TCase cases[] = {
        {"OK asks each", "BtnOK", 2, TFieldType::ftDate},
        {"all same asks once", "BtnAll", 1, TFieldType::ftLargeint},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFrameParam f(nullptr, nullptr);
        f.SetCommandMode(true);
        f.SetParamValueListEdit(ParamsNamed({"p1", "p2"}), false);
        TypeParamCell(f, "p1", "Value", "7");
        TypeParamCell(f, "p2", "Value", "8");
        QStringList asked;
        AnswerTypeQuestion("LargeInt", c.Button, &asked);
        // The second answer is armed late so that two timers do not wait for the first question
        // together, where Date could land on p1. The first is answered within a few milliseconds;
        // the second question then stays open until this shot fires inside its event loop.
        if (c.Asked == 2)
            QTimer::singleShot(400, [&] { AnswerTypeQuestion("Date", "BtnOK", &asked); });
        // Blocks until the questions are answered, so the answers must be armed before it.
        f.ParamValueToDataSet();
        EXPECT_EQ(asked.size(), c.Asked) << asked.join(',').toStdString();
        EXPECT_EQ(FindParamOf(f.ParamList(), "p1")->FieldType, TFieldType::ftLargeint);
        EXPECT_EQ(FindParamOf(f.ParamList(), "p2")->FieldType, c.Second);
        // The chosen types are written into the table, so the next run asks nothing.
        EXPECT_FALSE(f.SetParamValueListEdit(ParamsNamed({"p1", "p2"}), false));
        EXPECT_EQ(FindParamOf(f.ParamList(), "p2")->FieldType, c.Second);
        QApplication::processEvents();
    }
}

// EAbort is the exception that ends an action without a message to the user. The parameter stays
// untyped, so a later run has to ask again.
TEST(FrameParam, CancelInTheTypeQuestionAbortsSilently) {
    TFrameParam f(nullptr, nullptr);
    f.SetCommandMode(true);
    f.SetParamValueListEdit(ParamsNamed({"p"}), false);
    AnswerTypeQuestion("Integer", "BtnCancel", nullptr);
    EXPECT_THROW(f.ParamValueToDataSet(), EAbort);
    EXPECT_EQ(FindParamOf(f.ParamList(), "p")->FieldType, TFieldType::ftUnknown);
}

TEST(FormParamType, OffersTheParameterTypesByNameInOrder) {
    TFormParamType d;
    // The order is part of the check, since a fresh dialog stands on index 0 and that has to be
    // Unknown.
    const QStringList expected = {
        "Unknown",  "String",       "SmallInt",    "Integer",       "Word",     "Boolean",   "Float",
        "Currency", "BCD",          "Date",        "Time",          "DateTime", "FixedChar", "WideString",
        "LargeInt", "SQLTimeStamp", "FMTBcdField", "FixedWideChar", "LongWord", "ShortInt",  "Extended"};
    QStringList shown;
    for (int i = 0; i < d.CbDataType->count(); ++i)
        shown << d.CbDataType->itemText(i);
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(d.CbDataType->currentIndex(), 0);
    d.SetDataType(TFieldType::ftTimeStamp);
    EXPECT_EQ(d.DataType(), TFieldType::ftTimeStamp);
    // A type that is no parameter type leaves the choice as it was.
    d.SetDataType(TFieldType::ftBlob);
    EXPECT_EQ(d.DataType(), TFieldType::ftTimeStamp);
    // The shown name differs from the enumerator, so the lookup goes by the dialog's wording. A
    // name it does not know gives ftUnknown and no exception.
    EXPECT_EQ(ParamTypeOfName("FMTBcdField"), TFieldType::ftFMTBcd);
    EXPECT_EQ(ParamTypeOfName("nonsense"), TFieldType::ftUnknown);
}

class FrameParamScreenshot : public ::testing::TestWithParam<TScreenshotSkin> {};

// Checks that the pictures were written, not what they look like; judging them is left to a
// person.
TEST_P(FrameParamScreenshot, NamesValuesTypesAndSizes) {
    // Set before the widgets are built and held to the end of the test, so the frame and the
    // dialog are both pictured in this skin.
    const TSkinScope skin(GetParam().Skin);
    TFrameParam f(nullptr, nullptr);
    f.ApplySkin();
    f.SetCommandMode(false);
    f.SetParamValueListEdit({TParamInfo{"社員番号", TFieldType::ftInteger, 2, 0},
                             TParamInfo{"氏名", TFieldType::ftWideString, QStringLiteral("山田 太郎"), 40},
                             TParamInfo{"入社日", TFieldType::ftDate, QStringLiteral("2024/04/01"), 0},
                             TParamInfo{"備考", TFieldType::ftWideString, QVariant(), 0}},
                            false);
    // Typed in after the list is set, so the picture also shows how the frame presents a NULL.
    TypeParamCell(f, "備考", "Value", TFrameParam::NullText());
    f.resize(360, 220);
    // The skin's tag goes into the file name; without it the second skin would overwrite the
    // picture of the first.
    const QString path =
        SaveScreenshot(&f, QStringLiteral("frameparam_%1").arg(QString::fromLatin1(GetParam().Tag)));
    EXPECT_TRUE(QFileInfo::exists(path));
    TFormParamType d;
    d.SetPramName(QStringLiteral("社員番号"));
    d.SetValue(QStringLiteral("2"));
    d.SetDataType(TFieldType::ftInteger);
    EXPECT_TRUE(QFileInfo::exists(
        SaveScreenshot(&d, QStringLiteral("formparamtype_%1").arg(QString::fromLatin1(GetParam().Tag)))));
}

INSTANTIATE_TEST_SUITE_P(Skins, FrameParamScreenshot,
                         ::testing::Values(LightScreenshotSkin, DarkScreenshotSkin), TScreenshotTagName());

} // namespace
