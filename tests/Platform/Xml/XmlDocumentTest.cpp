/*
 * Checks an XML settings document through round trips: a tree is built or loaded from bytes,
 * changed through element handles, saved, and loaded again. Handles share the tree of their
 * document, so a write through one shows in the saved output and in the document's modified flag.
 * Most expectations fix either the exact saved text or the value read back, with much weight on
 * white space, which an XML parser would normally drop or change. The rest concern input that must
 * be refused with EXmlError, whose message names the source and, where it applies, the line and
 * column.
 */
#include "Platform/Xml/XmlDocument.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include "tests/support/QtPrint.h"
#include <sys/stat.h>

namespace {

// The saved bytes are decoded as UTF-8, the encoding the output declares, so that they compare
// with QString literals.
QString Saved(const TXmlDocument& doc) {
    return QString::fromUtf8(doc.SaveToBytes());
}

// Pins the layout byte for byte: four spaces a level, a line feed after each line and an empty
// element in its short form.
TEST(XmlDocumentTest, SavesPrettyPrintedUtf8OneElementPerLine) {
    TXmlDocument doc = TXmlDocument::New();
    TXmlElement root = doc.CreateDocumentElement(QStringLiteral("Setting"));
    root.SetChildText(QStringLiteral("FileVer"), QStringLiteral("6.0"));
    // ChildNode creates what is missing and returns it, so the chain builds System and Font in one
    // step.
    TXmlElement font = root.ChildNode(QStringLiteral("System")).ChildNode(QStringLiteral("Font"));
    font.SetChildText(QStringLiteral("Name"), QStringLiteral("ＭＳ ゴシック"));
    // Asked for but given no text, which is enough to create it; it is saved as an empty element.
    font.ChildNode(QStringLiteral("Size"));
    // A parser turns a raw CR LF into a single LF. The CR is therefore written as a character
    // reference and the LF stays as it is, which lets the value come back unchanged.
    root.SetChildText(QStringLiteral("Code"), QStringLiteral("a < b & c\r\nnext"));
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<Setting>\n"
                                            "    <FileVer>6.0</FileVer>\n"
                                            "    <System>\n"
                                            "        <Font>\n"
                                            "            <Name>ＭＳ ゴシック</Name>\n"
                                            "            <Size/>\n"
                                            "        </Font>\n"
                                            "    </System>\n"
                                            "    <Code>a &lt; b &amp; c&#xd;\nnext</Code>\n"
                                            "</Setting>\n");
    EXPECT_EQ(Saved(doc), expected);
    const TXmlDocument back = TXmlDocument::LoadFromBytes(doc.SaveToBytes());
    EXPECT_EQ(back.DocumentElement().ChildText(QStringLiteral("Code")), QStringLiteral("a < b & c\r\nnext"));
    // Saving what was loaded gives the same text again, so the indentation of the first save was
    // not taken for content.
    EXPECT_EQ(Saved(back), expected);
}

TEST(XmlDocumentTest, CdataSectionsAreReadAsText) {
    // A hand-edited file may wrap a value (a command line with quotes, say) in a CDATA section.
    TXmlDocument doc = TXmlDocument::LoadFromBytes(
        "<R><Tool><![CDATA[\"C:\\Tools\\diff.exe\" <%1> & %2]]></Tool><Mixed>a<![CDATA[<b>]]>c</Mixed></R>");
    // The handle is const, yet SetChildText works through it below: const covers the handle, not
    // the tree it points into.
    const TXmlElement root = doc.DocumentElement();
    EXPECT_EQ(root.ChildText(QStringLiteral("Tool")), QStringLiteral("\"C:\\Tools\\diff.exe\" <%1> & %2"));
    // The three pieces, text, CDATA and text, are joined in document order.
    EXPECT_EQ(root.ChildText(QStringLiteral("Mixed")), QStringLiteral("a<b>c"));
    // Reading CDATA as text must not count as a change, or opening a file would already mark it as
    // modified.
    EXPECT_FALSE(doc.Modified());
    // The new value has to replace the three pieces together; changing just one of them would
    // leave parts of the old text beside it.
    root.SetChildText(QStringLiteral("Mixed"), QStringLiteral("new"));
    EXPECT_EQ(root.ChildText(QStringLiteral("Mixed")), QStringLiteral("new"));
    EXPECT_TRUE(Saved(doc).contains(QStringLiteral("<Mixed>new</Mixed>"))) << Saved(doc).toStdString();
}

TEST(XmlDocumentTest, TextOfOnlySpacesSurvivesASaveAndLoad) {
    // The parser drops text nodes made only of white space, so a separator or template part that
    // is a space would come back empty.
    TXmlDocument doc = TXmlDocument::New();
    TXmlElement root = doc.CreateDocumentElement(QStringLiteral("R"));
    // The first three are white space alone. " x " has other text in it and needs no special form,
    // and the empty string must not turn into a blank.
    const QString values[] = {QStringLiteral(" "), QStringLiteral("  \t "), QStringLiteral("\n"),
                              QStringLiteral(" x "), QString()};
    for (int i = 0; i < int(std::size(values)); ++i)
        root.SetChildText(QStringLiteral("V%1").arg(i), values[i]);
    const TXmlDocument back = TXmlDocument::LoadFromBytes(doc.SaveToBytes());
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(back.DocumentElement().ChildText(QStringLiteral("V%1").arg(i)), values[i]) << i;
    // A value of blanks is protected by a CDATA section, while one with other text around its
    // blanks stays plain, as the next line shows.
    EXPECT_TRUE(Saved(doc).contains(QStringLiteral("<V0><![CDATA[ ]]></V0>"))) << Saved(doc).toStdString();
    EXPECT_TRUE(Saved(doc).contains(QStringLiteral("<V3> x </V3>"))) << Saved(doc).toStdString();
}

TEST(XmlDocumentTest, TextOfOnlyWhiteSpaceOfAnyKindSurvivesASaveAndLoad) {
    // Qt's DOM drops a text node that QString::trimmed() empties, which takes ideographic,
    // no-break and other Unicode spaces with it, not only XML's four.
    const struct {
        // Labels the case in a failure, since the texts themselves are mostly invisible.
        const char* name;
        QString text;
    } cases[] = {
        {"ideographic space", QStringLiteral("\u3000")},
        {"no-break space", QStringLiteral("\u00A0")},
        {"em space", QStringLiteral("\u2003")},
        {"mixed with XML blanks", QStringLiteral(" \t\u3000\u2028 ")},
        {"next line", QStringLiteral("\u0085")},
        {"space and text", QStringLiteral("\u3000x\u3000")},
    };
    TXmlDocument doc = TXmlDocument::New();
    TXmlElement root = doc.CreateDocumentElement(QStringLiteral("R"));
    for (int i = 0; i < int(std::size(cases)); ++i)
        root.SetChildText(QStringLiteral("V%1").arg(i), cases[i].text);
    // The values are read back from this copy, and below it is saved and loaded once more, so the
    // protection must survive a document that was itself loaded.
    const TXmlDocument back = TXmlDocument::LoadFromBytes(doc.SaveToBytes());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(back.DocumentElement().ChildText(QStringLiteral("V%1").arg(i)), cases[i].text);
        EXPECT_EQ(TXmlDocument::LoadFromBytes(back.SaveToBytes())
                      .DocumentElement()
                      .ChildText(QStringLiteral("V%1").arg(i)),
                  cases[i].text)
            << "a second round";
        // Readers that build on QDomDocument keep it too.
        QDomDocument plain;
        // Parsed without the class under test, which shows that the protection is in the file
        // itself and not just in how TXmlDocument reads it.
        ASSERT_TRUE(plain.setContent(doc.SaveToBytes()));
        EXPECT_EQ(plain.documentElement().firstChildElement(QStringLiteral("V%1").arg(i)).text(),
                  cases[i].text);
    }
}

TEST(XmlDocumentTest, WhiteSpaceWithACarriageReturnComesBackExactly) {
    // CDATA cannot hold a CR (it is read back as LF), so these stay text with the CR escaped.
    const QString values[] = {QStringLiteral("\r"), QStringLiteral("\r\n"), QStringLiteral(" \r\u3000")};
    TXmlDocument doc = TXmlDocument::New();
    TXmlElement root = doc.CreateDocumentElement(QStringLiteral("R"));
    for (int i = 0; i < int(std::size(values)); ++i)
        root.SetChildText(QStringLiteral("V%1").arg(i), values[i]);
    // Two rounds, because the second save works on a tree that came from parsing and has to escape
    // the CR again.
    TXmlDocument back = TXmlDocument::LoadFromBytes(doc.SaveToBytes());
    back = TXmlDocument::LoadFromBytes(back.SaveToBytes());
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(back.DocumentElement().ChildText(QStringLiteral("V%1").arg(i)), values[i]) << i;
    // Only the CR is escaped; the LF after it is written raw, since a parser leaves a lone LF
    // alone.
    EXPECT_TRUE(Saved(doc).contains(QStringLiteral("<V1>&#xd;\n</V1>"))) << Saved(doc).toStdString();
}

TEST(XmlDocumentTest, WhiteSpaceOnlyValuesOfAnExistingFileAreReadAndKept) {
    // Blanks stand bare here, as in a file written by hand or by another program. The escaped
    // bytes are the UTF-8 forms of the ideographic space and the no-break space.
    const QByteArray file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<R>\n"
                            "    <Sep> </Sep>\n"
                            "    <Wide>\xE3\x80\x80</Wide>\n"
                            "    <Tab>\t</Tab>\n"
                            "    <Nbsp>\xC2\xA0 </Nbsp>\n"
                            "    <Group>\n"
                            "        <Item>x</Item>\n"
                            "    </Group>\n"
                            "</R>\n";
    const TXmlDocument doc = TXmlDocument::LoadFromBytes(file);
    const TXmlElement root = doc.DocumentElement();
    EXPECT_EQ(root.ChildText(QStringLiteral("Sep")), QStringLiteral(" "));
    EXPECT_EQ(root.ChildText(QStringLiteral("Wide")), QStringLiteral("\u3000"));
    EXPECT_EQ(root.ChildText(QStringLiteral("Tab")), QStringLiteral("\t"));
    EXPECT_EQ(root.ChildText(QStringLiteral("Nbsp")), QStringLiteral("\u00A0 "));
    // White space is a value in an element without child elements, and layout in one that has
    // them. Group and the root therefore have no text, although line breaks and spaces surround
    // their children.
    EXPECT_EQ(root.FindChild(QStringLiteral("Group")).Text(), QString()) << "indentation is layout";
    EXPECT_EQ(root.Text(), QString());
    // The file will be saved in a different form, with CDATA around the blanks, but loading alone
    // is not a change.
    EXPECT_FALSE(doc.Modified());
    // The bare blanks move into CDATA at the first save. From then on the output no longer
    // changes.
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<R>\n"
                                            "    <Sep><![CDATA[ ]]></Sep>\n"
                                            "    <Wide><![CDATA[\u3000]]></Wide>\n"
                                            "    <Tab><![CDATA[\t]]></Tab>\n"
                                            "    <Nbsp><![CDATA[\u00A0 ]]></Nbsp>\n"
                                            "    <Group>\n"
                                            "        <Item>x</Item>\n"
                                            "    </Group>\n"
                                            "</R>\n");
    EXPECT_EQ(Saved(doc), expected);
    EXPECT_EQ(Saved(TXmlDocument::LoadFromBytes(doc.SaveToBytes())), expected) << "a second round is stable";
}

TEST(XmlDocumentTest, NestingDeeperThanTheBoundIsRefused) {
    // Writes depth opening tags and as many closing ones on a single line, so the input is well
    // formed and the depth is its one fault.
    auto nested = [](int depth) {
        QByteArray data;
        for (int i = 0; i < depth; ++i)
            data += "<a>";
        for (int i = 0; i < depth; ++i)
            data += "</a>";
        return data;
    };
    // The bound itself is still allowed, and saving must cope with that depth too.
    EXPECT_NO_THROW(TXmlDocument::LoadFromBytes(nested(TXmlDocument::MaxElementDepth)).SaveToBytes());
    // One past the bound, then far past it. The largest would risk exhausting the stack if the
    // tree were built first and measured afterwards.
    for (int depth : {TXmlDocument::MaxElementDepth + 1, 4200, 100000}) {
        SCOPED_TRACE(depth);
        try {
            TXmlDocument::LoadFromBytes(nested(depth), QStringLiteral("deep.xml"));
            ADD_FAILURE() << "loaded";
        } catch (const EXmlError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("deep.xml"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("入れ子"))) << e.Message().toStdString();
            // A tag "<a>" is three characters, so the first one too deep ends at column 3 *
            // (MaxElementDepth + 1). The place is the same for the three depths, which shows that
            // reading stops there and does not go on to the deepest element.
            EXPECT_TRUE(e.Message().contains(
                QStringLiteral("1 行 %1 列").arg(3 * (TXmlDocument::MaxElementDepth + 1))))
                << e.Message().toStdString();
        }
    }
}

TEST(XmlDocumentTest, BytesTheDeclaredEncodingCannotReadAreRefusedWithTheirPlace) {
    const struct {
        const char* name;
        QByteArray data;
        const char* place;
    } cases[] = {
        {"Shift_JIS lead byte without trail",
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<R>\n  \x90\xDD\x81 </R>", "3 行 4 列"},
        {"Shift_JIS byte FF", "<?xml version=\"1.0\" encoding=\"cp932\"?><R>ab\xFF</R>", "1 行 44 列"},
        {"EUC-JP", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\r\n<R>\xA4\x41</R>", "2 行 4 列"},
        {"US-ASCII", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><R>caf\xE9</R>", "1 行 48 列"},
        {"EUC-KR lead byte without trail", "<?xml version=\"1.0\" encoding=\"euc-kr\"?><R>\xB0</R>",
         "1 行 43 列"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const TXmlDocument doc = TXmlDocument::LoadFromBytes(c.data, QStringLiteral("legacy.xml"));
            // Shows the text that was accepted, as a replacement character slipped in silently is
            // the likely way for this to go wrong.
            ADD_FAILURE() << "loaded as " << doc.DocumentElement().Text().toStdString();
        } catch (const EXmlError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("legacy.xml"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.place))) << e.Message().toStdString();
        }
    }
}

TEST(XmlDocumentTest, OnlyRegularFilesAreLoaded) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.xml"));
    // Opening a FIFO for reading waits until someone writes to it. The kind of file has to be
    // checked before the open, or this case would hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = dir.filePath(QStringLiteral("zero.xml"));
    // The link leads to a device that never ends, so the check must look at the target and not at
    // the link, and a plain read to the end would not return.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // The directory is the third kind that can be named by a path but not loaded.
    for (const QString& path : {fifo, zero, dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        try {
            TXmlDocument::LoadFromFile(path);
            ADD_FAILURE() << "loaded";
        } catch (const EXmlError& e) {
            EXPECT_TRUE(e.Message().contains(path)) << e.Message().toStdString();
        }
    }
}

TEST(XmlDocumentTest, ModifiedFlagFollowsEveryWriteToTheTree) {
    TXmlDocument doc = TXmlDocument::LoadFromBytes("<R><A>x</A></R>");
    TXmlElement root = doc.DocumentElement();
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(root.ChildText(QStringLiteral("A")), QStringLiteral("x"));
    // FindChild returns a null element for a missing name, while ChildText creates the element, as
    // the first entry of the table below shows.
    EXPECT_FALSE(root.FindChild(QStringLiteral("B")));
    EXPECT_FALSE(doc.Modified()) << "reading existing elements and finding are no writes";
    // The text is compared before it is written, so storing unchanged settings does not mark the
    // document.
    root.SetChildText(QStringLiteral("A"), QStringLiteral("x"));
    EXPECT_FALSE(doc.Modified()) << "writing the same text changes nothing";

    // The writes run in this order on one tree and build on each other: B appears, A becomes "y",
    // a C is appended, a second C goes in before it, and one C is removed again. The saved text at
    // the end shows the sum.
    const struct {
        const char* name;
        std::function<void()> write;
    } writes[] = {
        {"read that creates", [&] { root.ChildText(QStringLiteral("B")); }},
        {"text change", [&] { root.ChildNode(QStringLiteral("A")).SetText(QStringLiteral("y")); }},
        {"append", [&] { root.AppendChild(QStringLiteral("C")); }},
        {"insert", [&] { root.InsertChildAt(QStringLiteral("C"), 0); }},
        {"remove", [&] { root.RemoveChildAt(QStringLiteral("C"), 0); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        // Cleared before each write, so that a flag left by the one before cannot hide a write
        // that fails to set it.
        doc.SetModified(false);
        w.write();
        EXPECT_TRUE(doc.Modified());
    }
    EXPECT_EQ(Saved(doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>\n    <A>y</A>\n"
                                         "    <B/>\n    <C/>\n</R>\n"));
}

TEST(XmlDocumentTest, RepeatedChildrenByIndex) {
    // The N elements stand among others, because an index counts just the children of the given
    // name: index 1 is "b", with Other skipped.
    TXmlDocument doc = TXmlDocument::LoadFromBytes("<L><Head/><N>a</N><Other/><N>b</N><Tail/></L>");
    TXmlElement list = doc.DocumentElement();
    const QString n = QStringLiteral("N");
    EXPECT_EQ(list.ChildCount(n), 2);
    EXPECT_EQ(list.ChildItem(n, 1).Text(), QStringLiteral("b"));
    // An index outside the range, negative ones included, gives a null element; nothing is
    // created.
    EXPECT_TRUE(list.ChildItem(n, 2).IsNull());
    EXPECT_TRUE(list.ChildItem(n, -1).IsNull());
    // The new element goes in before the N that has the index now. After this the N are first, a,
    // b, so index 2 puts "mid" before "b" and thus after Other.
    list.InsertChildAt(n, 0).SetText(QStringLiteral("first"));
    list.InsertChildAt(n, 2).SetText(QStringLiteral("mid"));
    // An index past the end goes right after the last N, not to the end of the list, so Tail stays
    // last.
    list.InsertChildAt(n, 99).SetText(QStringLiteral("last"));
    // The N are now first, a, mid, b, last, and index 1 takes out "a". Removing an index that does
    // not exist reports false and changes nothing.
    EXPECT_TRUE(list.RemoveChildAt(n, 1));
    EXPECT_FALSE(list.RemoveChildAt(n, 10));
    QStringList order;
    for (const TXmlElement& e : list.ChildElements())
        order << e.NodeName() + QLatin1Char(':') + e.Text();
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("Head: N:first Other: N:mid N:b N:last Tail:"));
}

TEST(XmlDocumentTest, DetachedElementsBelongToTheDocumentButNeverReachIt) {
    TXmlDocument doc = TXmlDocument::LoadFromBytes("<R/>");
    const QString before = Saved(doc);
    // Created by the document but not placed in its tree. It can be filled and read like any other
    // element.
    TXmlElement loose = doc.CreateElement(QStringLiteral("Connection"));
    loose.SetChildText(QStringLiteral("Kakoi"), QStringLiteral("[]"));
    loose.ChildNode(QStringLiteral("TableDef")).ChildNode(QStringLiteral("X"));
    EXPECT_FALSE(loose.IsAttached());
    // The owner is known even without a parent, although the writes above do not touch the
    // document's modified flag or its saved form.
    EXPECT_TRUE(loose.OwnerDocument() == doc);
    EXPECT_EQ(loose.ChildText(QStringLiteral("Kakoi")), QStringLiteral("[]"));
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(Saved(doc), before);
    EXPECT_TRUE(doc.DocumentElement().IsAttached());
}

TEST(XmlDocumentTest, RefusesWhatWouldMakeAnUnreadableFile) {
    TXmlDocument doc = TXmlDocument::LoadFromBytes("<R/>");
    TXmlElement root = doc.DocumentElement();
    // Empty, starting with a digit, holding a space, holding markup, and holding a semicolon. Such
    // a name would be written into a tag as it is, and the file could not be read again.
    for (const QString& bad : {QString(), QStringLiteral("1abc"), QStringLiteral("a b"),
                               QStringLiteral("<x>"), QStringLiteral("Ado;Provider")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(IsValidXmlName(bad));
        // Refused at both ways in, as a child and as a detached element, so the error comes when
        // the name is used and not when the file is next loaded.
        EXPECT_THROW(root.ChildNode(bad), EXmlError);
        EXPECT_THROW(doc.CreateElement(bad), EXmlError);
    }
    // A dot or hyphen inside, an underscore in front and letters beyond ASCII are valid and must
    // not be refused.
    for (const QString& good : {QStringLiteral("SyutokuSettei.Visble"), QStringLiteral("UniDAC"),
                                QStringLiteral("_a-b"), QStringLiteral("設定")})
        EXPECT_TRUE(IsValidXmlName(good)) << good.toStdString();
    // XML 1.0 allows neither U+0001 nor U+FFFF, not even as a character reference. They are
    // dropped without an error and the rest of the value is kept; the tab is allowed and stays.
    root.SetChildText(QStringLiteral("T"),
                      QStringLiteral("a") + QChar(1) + QStringLiteral("b\tc") + QChar(0xFFFF));
    const TXmlDocument back = TXmlDocument::LoadFromBytes(doc.SaveToBytes());
    EXPECT_EQ(back.DocumentElement().ChildText(QStringLiteral("T")), QStringLiteral("ab\tc"));
}

TEST(XmlDocumentTest, LoadErrorsAreClear) {
    const struct {
        const char* name;
        QByteArray data;
        // A part of the message that shows the cause was passed on. For the malformed input it is
        // the column, as the wrong closing tag ends at character 10.
        const char* mentions;
    } cases[] = {
        {"malformed", "<R><A></R>", "10"}, // carries the column
        {"empty", "", "XML"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-nothing\"?><R/>", "x-nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            TXmlDocument::LoadFromBytes(c.data, QStringLiteral("test.xml"));
            ADD_FAILURE() << "loaded";
        } catch (const EXmlError& e) {
            EXPECT_TRUE(e.Message().contains(QStringLiteral("test.xml"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.mentions))) << e.Message().toStdString();
        }
    }
    // Three ways to say UTF-8: declared in lower case, by a byte order mark without a declaration,
    // and by leaving the encoding out. They are saved alike, with the declaration first and no
    // byte order mark.
    for (const QByteArray& ok :
         {QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><R>é</R>"),
          QByteArray("\xEF\xBB\xBF<R>é</R>"), QByteArray("<?xml version=\"1.0\"?><R>é</R>")}) {
        const TXmlDocument doc = TXmlDocument::LoadFromBytes(ok);
        EXPECT_EQ(doc.DocumentElement().Text(), QStringLiteral("é"));
        EXPECT_TRUE(doc.SaveToBytes().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>"));
    }
    QTemporaryDir dir;
    // A missing file is reported by the same exception type as bad content, so a caller needs one
    // handler.
    EXPECT_THROW(TXmlDocument::LoadFromFile(dir.filePath(QStringLiteral("missing.xml"))), EXmlError);
}

TEST(XmlDocumentTest, LegacyEncodingsAreTranscodedAndSavedAsUtf8) {
    // "設定ソ\" in Shift_JIS: the second byte of "ソ" is 0x5C and must not end up as a backslash.
    const QByteArray sjis =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<R>\x90\xDD\x92\xE8\x83\x5C\\</R>";
    const TXmlDocument doc = TXmlDocument::LoadFromBytes(sjis);
    EXPECT_EQ(doc.DocumentElement().Text(), QStringLiteral("設定ソ\\"));
    // The declaration is rewritten along with the bytes; keeping the old encoding name would make
    // the saved file unreadable.
    EXPECT_EQ(Saved(doc), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R>設定ソ\\</R>\n"));
    // In windows-1252 the byte 0x80 is the euro sign, while Latin-1 has a control character there,
    // so this tells the two apart. The declaration is in single quotes, which XML allows as well.
    const TXmlDocument latin =
        TXmlDocument::LoadFromBytes("<?xml version='1.0' encoding='windows-1252'?><R>\x80</R>");
    EXPECT_EQ(latin.DocumentElement().Text(), QString(QChar(0x20AC)));
}

TEST(XmlDocumentTest, ExternalEntitiesAreNotFetched) {
    QTemporaryDir dir;
    // The file really exists and can be read, so an entity that was fetched would bring its text
    // into the document.
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOPSECRET");
    secret.close();
    const QByteArray data = "<?xml version=\"1.0\"?><!DOCTYPE R [<!ENTITY e SYSTEM \"file://" +
                            QFile::encodeName(secret.fileName()) + "\">]><R>&e;</R>";
    // Both outcomes are accepted: the document is refused, or it loads without the file's content.
    try {
        const TXmlDocument doc = TXmlDocument::LoadFromBytes(data);
        EXPECT_FALSE(doc.SaveToBytes().contains("TOPSECRET"));
    } catch (const EXmlError&) {
        SUCCEED();
    }
}

} // namespace
