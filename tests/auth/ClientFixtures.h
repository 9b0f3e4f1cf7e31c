#pragma once

// Answers of the sign-in service, as the client tests script them. Kept out of the test's own
// file: moc skips a file whose raw strings hold "//".

#include <QByteArray>
#include <QString>

namespace tunora::test {

inline QByteArray clientJson(bool signedIn)
{
    if (!signedIn)
        return R"({"object":"client","id":"client_1","sessions":[],"last_active_session_id":null,"sign_in":null,"sign_up":null})";
    return R"({"object":"client","id":"client_1","last_active_session_id":"sess_1","sign_in":null,"sign_up":null,
              "sessions":[{"object":"session","id":"sess_1","status":"active",
                "user":{"id":"user_1","first_name":"Ada","last_name":null,"username":"ada","image_url":"https://img.example/a.png",
                        "primary_email_address_id":"idn_1","email_addresses":[{"id":"idn_1","email_address":"ada@example.org"}]}}]})";
}

inline QByteArray envelope(const QByteArray &response, const QByteArray &client = clientJson(true))
{
    return "{\"response\":" + response + ",\"client\":" + client + "}";
}

inline QByteArray tokenAnswer(const QString &jwt)
{
    return "{\"object\":\"token\",\"jwt\":\"" + jwt.toLatin1() + "\"}";
}

inline QByteArray oauthSignInJson()
{
    return R"({"id":"sia_1","status":"needs_first_factor","first_factor_verification":{"status":"unverified","strategy":"oauth_google",
              "external_verification_redirect_url":"http://127.0.0.1:9/oauth/google/authorize?x=1"}})";
}

} // namespace tunora::test
