#pragma once
// TSqlData: the document behind one SQL tab of the editor frame. While another tab is in the
// editor it holds the tab's text, the editor's state and the line states.
//
// Contract:
// - Created empty, unsaved, without file name or encoding (null: the editor's default, ANSI),
//   with the given table mode.
// - SaveEditer takes the editor's lines, state and the line state of every line, in order.
// - LoadEditer puts the lines into the editor (without marking lines changed), then the state,
//   then the stored line state of each line that has one; lines beyond the stored states keep
//   the state they had.
// - FileName is where the document was read from or saved to; renaming a tab does not touch it
//   (the next save writes where the file came from).
#include "Platform/Editor/SyntaxMemo.h"
#include "Platform/Text/Encoding.h"

#include <QString>
#include <QStringList>
#include <QVector>

class TSqlData {
public:
    explicit TSqlData(bool inTableMode = false) : FTableMode(inTableMode) {}
    virtual ~TSqlData() = default;

    void SaveEditer(TSyntaxMemo& Editer);
    void LoadEditer(TSyntaxMemo& Editer) const;

    QString Name() const { return FName; }
    void SetName(const QString& v) { FName = v; }
    const QStringList& SQL() const { return FSQL; }
    QStringList& SQL() { return FSQL; }
    // The text as the editor shows it: the lines joined by CR LF.
    QString Text() const { return FSQL.join(QStringLiteral("\r\n")); }
    void SetText(const QString& text);
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    bool Saved() const { return FSaved; }
    void SetSaved(bool v) { FSaved = v; }
    bool TableMode() const { return FTableMode; }
    void SetTableMode(bool v) { FTableMode = v; }
    TEncoding Encoding() const { return FEncoding; }
    void SetEncoding(const TEncoding& v) { FEncoding = v; }
    const TSyntEditorState& StateStorage() const { return FStateStorage; }
    void SetStateStorage(const TSyntEditorState& v) { FStateStorage = v; }
    const QVector<int>& LineStates() const { return FLineStates; }
    void SetLineStates(const QVector<int>& v) { FLineStates = v; }

private:
    QString FName;
    QStringList FSQL;
    QString FFileName;
    bool FSaved = false;
    bool FTableMode = false;
    TSyntEditorState FStateStorage;
    QVector<int> FLineStates;
    TEncoding FEncoding;
};
