// The stand-in account page: sign in, then bind the PC whose owner code is in "#bind=CODE".
#include "service.h"

namespace relay {

namespace {

// The page is one raw string, so a closing parenthesis directly followed by a double quote must
// not appear in it: that would end the literal. The script logs in, keeps the session in a local
// variable and sends it as a Bearer header to bind. With #bind=123456 bindCode is 123456; with
// fewer than six digits it is undefined and the page stops after login. Browsers leave the
// fragment out of the page request, so the script has to read the code itself.
constexpr const char* kPage = R"(<!doctype html>
<html lang="zh-Hant"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width,initial-scale=1">
<title>帳號登入</title>
<style>body{font-family:sans-serif;max-width:420px;margin:24px auto;padding:0 16px}
input,button{display:block;width:100%;margin:8px 0;padding:8px;box-sizing:border-box}</style></head>
<body><h1>帳號登入</h1>
<form id="f"><input id="account" name="account" placeholder="帳號" autocomplete="username">
<input id="password" name="password" type="password" placeholder="密碼" autocomplete="current-password">
<button id="signin">登入</button></form>
<p id="status"></p>
<script>
const status = document.getElementById('status');
const bindCode = (location.hash.match(/bind=(\d{6})/) || [])[1];
async function post(path, body, session) {
  const headers = {'Content-Type': 'application/json'};
  if (session) headers['Authorization'] = 'Bearer ' + session;
  const r = await fetch(path, {method: 'POST', headers, body: JSON.stringify(body)});
  return r.json();
}
document.getElementById('f').addEventListener('submit', async (e) => {
  e.preventDefault();
  const login = await post('/api/account/login', {account: document.getElementById('account').value,
                                                  password: document.getElementById('password').value});
  if (!login.ok) { status.textContent = login.msg; return; }
  if (!bindCode) { status.textContent = '已登入'; return; }
  const bound = await post('/api/account/bind', {code: bindCode}, login.session);
  status.textContent = bound.ok ? '已綁定：' + bound.hostName : bound.msg;
});
</script></body></html>
)";

}  // namespace

void Service::webPage(Call& c) {
  // Browsers keep no copy, so a changed page shows at the next load.
  c.w.setHeader("Cache-Control", "no-store");
  host::net::reply(c.w, 200, "text/html; charset=utf-8", kPage);
}

}  // namespace relay
