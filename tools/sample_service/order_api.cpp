/*
 * Binds three routes to handlers that read and update the shared OrderBook and AccountStore.
 * Look-up and claim need a signed-in caller. Processing a paid guest order takes one only if
 * present. Products are granted only after a successful claim or for a paid order.
 */
#include "order_api.h"

#include "http_reply.h"

namespace lumaret::sample {

void OrderApi::install(Router& router) {
    router.get("/q58/v1/q58i080", [this](const auto& req, auto& res) { lookUp(req, res); });
    router.post("/q58/v1/q58i075_claim_free_code", [this](const auto& req, auto& res) { claim(req, res); });
    router.post(R"(/process/v1/process/guest/(\d+))",
                [this](const auto& req, auto& res) { process(req, res); });
}

void OrderApi::lookUp(const httplib::Request& req, httplib::Response& res) {
    // On refusal the handler returns without writing res, so the guard has already answered.
    if (!_guard.require(req, res))
        return;
    // A blank or whitespace-only f02 gets an empty item list, answered with total 0.
    const QJsonArray items = _orders.lookUp(param(req, "f02").trimmed());
    replyJson(res, 200, QJsonObject{{"items", items}, {"total", static_cast<int>(items.size())}});
}

void OrderApi::claim(const httplib::Request& req, httplib::Response& res) {
    const auto user = _guard.require(req, res);
    if (!user)
        return;
    const auto body = jsonBody(req);
    // A body that is not JSON, not an object, or has no code all end as an empty code and a 422.
    const QString code =
        body && body->isObject() ? body->object().value("code").toString().trimmed() : QString();
    if (code.isEmpty()) {
        replyError(res, 422, QStringLiteral("code is required"));
        return;
    }
    std::vector<int> products;
    // claim marks the code used under the order book's lock, so of two concurrent claims only one
    // gets Claimed.
    switch (_orders.claim(code, &products)) {
    case ClaimOutcome::Claimed:
        _accounts.grant(*user, products, true);
        replyJson(res, 200, QJsonObject{{"status", "success"}, {"message", "รับหนังสือสำเร็จ"}});
        return;
    case ClaimOutcome::AlreadyUsed:
        replyJson(res, 400, QJsonObject{{"status", "error"}, {"message", "รหัสนี้ถูกใช้งานแล้ว"}});
        return;
    case ClaimOutcome::Unknown:
        replyJson(res, 404, QJsonObject{{"status", "error"}, {"message", "ไม่พบรหัสนี้"}});
        return;
    }
}

void OrderApi::process(const httplib::Request& req, httplib::Response& res) {
    bool ok = false;
    // The route's \d+ ensures digits, but a number too large for int makes toInt fail, and that is
    // answered like an unknown order.
    const int id = QString::fromStdString(req.matches[1]).toInt(&ok);
    const auto order = ok ? _orders.order(id) : std::nullopt;
    if (!order) {
        replyError(res, 404, QStringLiteral("ไม่พบคำสั่งซื้อ"));
        return;
    }
    // Only paymentStatus 1 counts as paid; an order loaded without f23 holds 0 and gets 402.
    if (order->paymentStatus != 1) {
        replyError(res, 402, QStringLiteral("คำสั่งซื้อยังไม่ได้ชำระเงิน"));
        return;
    }
    // A guest order: the books go to the signed-in caller when there is one.
    if (const auto user = _guard.optional(req))
        _accounts.grant(*user, order->products, true);
    replyJson(res, 200, QJsonObject{{"status", "success"}, {"message", "ประมวลผลคำสั่งซื้อเรียบร้อยแล้ว"}});
}

} // namespace lumaret::sample
