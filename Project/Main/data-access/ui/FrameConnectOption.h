#pragma once
// TFrameConnectOption: the common option inspector of a saved connection ("その他の設定"), bound
// to the editor's TSettei record.
//
// Contract:
// - SetConnectionType chooses the isolation-level names and whether the UniDAC-only items show;
//   SetSettei binds the record (not owned; it must outlive the frame or be rebound) and rebuilds
//   the items.
// - Every edit writes straight into the bound record and sets Modified; "取得レコード制限数" is
//   read-only while "取得レコード制限" is off (re-evaluated on each change and by DoOnChange).
// - Selecting an item reports its caption and hint through OnHintText; an item without a hint
//   reports nothing, no selection reports empty texts.
#include "Project/Main/foundation/ConnectionInfo.h"

#include <QWidget>
#include <functional>

class TPropertyInspector;

using THintTextEvent = std::function<void(const QString& outCaption, const QString& outText)>;

class TFrameConnectOption : public QWidget {
    Q_OBJECT
public:
    explicit TFrameConnectOption(QWidget* parent = nullptr);
    ~TFrameConnectOption() override;

    void SetConnectionType(TConnectionType inType);
    TConnectionType ConnectionType() const { return FConnectionType; }
    void SetSettei(TSettei* inSettei);
    // Re-reads the record into the items and re-applies the read-only rule.
    void DoOnChange();

    bool Modified() const { return FModified; }
    void SetModified(bool v) { FModified = v; }

    TPropertyInspector* Inspector() const { return JvInspector; }
    THintTextEvent OnHintText;

private:
    void Rebuild();

    TPropertyInspector* JvInspector = nullptr;
    TSettei* FKeyValusList = nullptr; // Not owned: the host's record.
    TConnectionType FConnectionType = TConnectionType::ctNon;
    int FRecordCountLimiterItem = -1;
    int FMaxRecordCountItem = -1;
    bool FAsyncModeSupport = false;
    bool FModified = false;
};
