/*
 * Serves an open file to the browser in pieces of at most 16 KiB. Open sends the header joined to
 * the first piece, then Resume sends on until the body is done, the browser is busy or gone, or
 * the file runs short. Resume does nothing before Open or after Release.
 */
#include "engine/http/FileOrigin.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "engine/http/HttpAnswerSink.h"

namespace {
constexpr int64_t kPieceBytes = 16 * 1024;
}  // namespace

CFileOrigin::~CFileOrigin() {
    close(m_fd);
}

void CFileOrigin::Open(IHttpAnswerSink& transaction) {
    m_transaction = &transaction;
    transaction.SendStoredPiece(std::exchange(m_header, std::string()) + ReadPiece(), true);
    Resume();
}

void CFileOrigin::Resume() {
    while (m_transaction && m_transaction->IsServingStored()) {
        IHttpAnswerSink& transaction = *m_transaction;
        WWWRequest& request = transaction.Request();
        if (!transaction.IsBrowserOpen()) {
            transaction.OnBrowserGone();
            return;
        }
        if (request.bodyLeft == 0) {
            transaction.FinishAnswer(request.keepAlive);
            return;
        }
        if (transaction.IsBrowserBusy()) return;
        std::string piece = ReadPiece();
        // A file that shrank meanwhile: the browser learns it from the close.
        if (piece.empty()) {
            transaction.FinishAnswer(false);
            return;
        }
        transaction.SendStoredPiece(std::move(piece), false);
    }
}

std::string CFileOrigin::ReadPiece() {
    std::string piece(static_cast<size_t>(std::min<int64_t>(m_left, kPieceBytes)), '\0');
    // A read error and the end of the file both give an empty piece, which Resume answers by
    // finishing without keep-alive.
    ssize_t got = piece.empty() ? 0 : read(m_fd, piece.data(), piece.size());
    piece.resize(got > 0 ? static_cast<size_t>(got) : 0);
    m_left -= static_cast<int64_t>(piece.size());
    return piece;
}
