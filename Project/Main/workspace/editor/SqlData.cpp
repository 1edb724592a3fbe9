#include "Project/Main/workspace/editor/SqlData.h"

namespace {
// The editor's lines: every line break (CR LF, LF or CR) ends one; a final one adds an empty line,
// as the editor shows it.
QStringList EditorLines(const QString& text) {
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t.split(u'\n');
}
} // namespace

void TSqlData::SetText(const QString& text) {
    FSQL = text.isEmpty() ? QStringList() : EditorLines(text);
}

void TSqlData::SaveEditer(TSyntaxMemo& Editer) {
    SetText(Editer.Text());
    FStateStorage = Editer.SaveState();
    FLineStates.clear();
    for (int i = 0; i < Editer.LineCount(); ++i)
        FLineStates << Editer.LineState(i);
}

void TSqlData::LoadEditer(TSyntaxMemo& Editer) const {
    const bool tracking = Editer.TrackLineStates();
    Editer.setUpdatesEnabled(false);
    Editer.SetTrackLineStates(false);
    Editer.SetText(Text());
    Editer.SetTrackLineStates(tracking);
    Editer.LoadState(FStateStorage);
    for (int i = 0; i < FLineStates.size() && i < Editer.LineCount(); ++i)
        Editer.SetLineState(i, FLineStates[i]);
    Editer.setUpdatesEnabled(true);
}
