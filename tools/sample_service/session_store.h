#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace lumaret::sample {

struct TokenPair {
    std::string accessToken;
    std::string refreshToken;
    int expiresInSeconds = 0;
};

// Access tokens expire after a configurable lifetime; a refresh token is good for exactly one
// refresh, which hands out a new pair (rotation), so a replayed refresh token is refused.
class SessionStore {
public:
    explicit SessionStore(int accessLifetimeSeconds) : _lifetime(accessLifetimeSeconds) {}

    TokenPair issue(int userId);
    // The user of a live access token.
    std::optional<int> userFor(const std::string& accessToken) const;
    // A new pair for a refresh token that was issued and not used yet. Without rotation the
    // answer carries no refresh token and the old one stays good (an empty refreshToken).
    std::optional<TokenPair> refresh(const std::string& refreshToken);
    void setRotateRefreshTokens(bool rotate);
    bool rotatesRefreshTokens() const;
    void revokeUser(int userId);
    // Makes every access token issued so far expired (refresh tokens stay usable).
    void expireAccessTokens();
    void setAccessLifetime(int seconds);
    int accessLifetime() const;

private:
    using Clock = std::chrono::steady_clock;
    static std::string randomToken();

    mutable std::mutex _mutex;
    std::map<std::string, std::pair<int, Clock::time_point>> _access;
    std::map<std::string, int> _refresh;
    int _lifetime;
    bool _rotate = true;
};

} // namespace lumaret::sample
