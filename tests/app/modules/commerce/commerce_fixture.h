#pragma once

// The store against the sample service: settings pointing every role at it, an in-memory session
// with the demo account's token, Thai texts, and a navigation over `root` that collects snack bars.
#include "tests/app/core/api/test_session.h"
#include "tests/app/support/signed_out_app.h"
#include "tests/support/sample_service.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace lumaret::test {

class CommerceFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.isRunning()) << service.errorString().toStdString();
        session.storedToken = service.accessToken(SampleService::demoAccount());
        ASSERT_FALSE(session.storedToken->isEmpty());
        app.navigate({});
        root.resize(1280, 720);
        service.clearRequests();
    }

    SampleService service;
    TestSettings settings{QJsonObject{{"baseUrlLumaret", service.baseUrl()},
                                      {"storeSearchUrl", service.baseUrl() + "/search"},
                                      {"pageImageServerUrl", service.baseUrl() + "/images"},
                                      {"archiveServerUrl", service.baseUrl() + "/archive"}}};
    SignedOutApp app;
    TestSession session;
    QWidget& root = app.root;
};

} // namespace lumaret::test
