// The user sheet's Accounting page without its window: five counters (four byte counters shown in
// KB, the time on-line in minutes), a rate for each, their charges and the total. Live notices
// move the counters while the sheet is open; OK writes back only the quantities the administrator
// changed, so a counter nobody touched keeps every byte and second it counted.
#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

class CUser;

class CUserAccountingForm {
  public:
    static constexpr int kRows = 5;  // the user's accounting items, bytes to client first
    static constexpr int kBadNumber = 313;

    explicit CUserAccountingForm(const CUser& user, const QLocale& locale = QLocale());

    QString QuantityText(int row) const { return m_rows.at(row).quantityText; }
    QString RateText(int row) const { return m_rows.at(row).rateText; }
    void SetQuantityText(int row, const QString& text) { m_rows.at(row).quantityText = text; }
    void SetRateText(int row, const QString& text) { m_rows.at(row).rateText = text; }
    // From the texts last taken in: the quantity per MB or minute times the rate.
    QString SubtotalText(int row) const;
    QString TotalText() const;

    // Takes the texts in (leaving an edit, and before OK): 0, or 313 with `badRow` the first row
    // whose text is no number; then the quantities show grouped and the charges follow.
    int TakeTexts(int* badRow = nullptr);
    // A counter notice changed the record: the quantities show its counters again (a quantity being
    // typed gives way), the rates stay. Nothing moves while a typed text is no number.
    bool Reload(const CUser& user);
    // Every quantity and rate to 0.
    void Reset();
    // OK: takes the texts in, then writes each quantity whose value differs from the one last
    // loaded, and every rate. 0, or 313 and nothing written.
    int Apply(CUser& user, int* badRow = nullptr);

    // The sheet's record follows a counter notice: 115 to 119 one item, 120 all five.
    static void TakeCounters(int32_t code, const CUser& received, CUser& edited);

  private:
    struct Row {
        QString quantityText;
        QString rateText;
        uint64_t quantity = 0;  // KB or minutes, as taken in
        uint64_t loaded = 0;    // as the last load showed it
        double rate = 0;
        double scale = 1;  // the item's unit factor
    };
    void Load(const CUser& user);
    QString Grouped(uint64_t value) const;
    std::optional<uint64_t> ParseQuantity(const QString& text) const;
    // The counter a quantity stands for; none when it does not fit 64 bits.
    std::optional<uint64_t> CounterOf(int row, uint64_t quantity) const;
    double Subtotal(int row) const;

    QLocale m_locale;
    std::array<Row, kRows> m_rows;
};
