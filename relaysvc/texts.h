#pragma once

// Replies phones and people read.
namespace relay::text {
inline constexpr const char* removed = "這台電腦已被移除，請用同一個 Google 帳號重新登入";
inline constexpr const char* tooManyTries = "試太多次了，請稍後再試";
inline constexpr const char* wrongCode = "代碼不對或已過期";
inline constexpr const char* signInFirst = "請先登入";
inline constexpr const char* wrongPassword = "帳號或密碼不對";
inline constexpr const char* notYourHost = "這台電腦不屬於這個帳號";
inline constexpr const char* badData = "資料格式不對";
inline constexpr const char* tooLarge = "資料太大";
inline constexpr const char* hostOffline = "電腦目前不在線上";
inline constexpr const char* hostNoAnswer = "電腦沒有回應";
inline constexpr const char* tooManyRequests = "同時連線太多了，請稍後再試";
inline constexpr const char* internal = "雲端內部錯誤";
// The database is out of reach: the request may work again later.
inline constexpr const char* unavailable = "服務暫時無法使用，請稍後再試";
inline constexpr const char* tooSlow = "資料送得太慢，連線已中斷";
inline constexpr const char* tooManyConnections = "連線太多了，請稍後再試";
}  // namespace relay::text
