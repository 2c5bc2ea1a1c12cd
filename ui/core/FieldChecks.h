// The checks a dialog runs on OK, in the order its fields were added. The first refusal is what the
// administrator is told, and its field takes the focus; nothing is kept or sent while one refuses.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;

struct CRefusal {
    std::string text;
    uint32_t style = 0x30;  // the message box's icon bits: a warning unless the page says otherwise
};

class CFieldChecks {
  public:
    // Empty when the field's value is acceptable.
    using Check = std::function<std::optional<CRefusal>()>;
    struct Failure {
        QObject* field;
        CRefusal refusal;
    };

    void Add(QObject* field, Check check) { m_checks.emplace_back(field, std::move(check)); }
    std::optional<Failure> FirstRefusal() const;

  private:
    std::vector<std::pair<QObject*, Check>> m_checks;
};
