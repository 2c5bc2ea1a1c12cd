// The program's one document: no data, only the bus on which the engine link and the items tell
// every view what changed (UpdateHints.h).
#pragma once

#include <QObject>
#include <QString>

#include "admin/core/UpdateHints.h"

class CTrevalloDoc : public QObject {
    Q_OBJECT
  public:
    explicit CTrevalloDoc(QObject* parent = nullptr) : QObject(parent) {}

    // Every view gets the hint at once (direct connections only: the pointers live for the call).
    void UpdateAllViews(int32_t hint, const CUpdateHint& data = {}) { emit updated(hint, data); }

    // Hint 116: a view that must keep the program open clears the flag.
    bool MayClose() const { return m_mayClose; }
    void SetMayClose(bool mayClose) { m_mayClose = mayClose; }
    // Asks the views with hint 116 whether the program may close.
    bool QueryClose();

    // An empty title reads "Not Connected".
    const QString& Title() const { return m_title; }
    void SetTitle(const QString& title);

  signals:
    void updated(int32_t hint, const CUpdateHint& data);
    void titleChanged(const QString& title);

  private:
    bool m_mayClose = true;
    QString m_title;
};
