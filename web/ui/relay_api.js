// The relay's own endpoints for phones: pairing with a share code, signing in, the account's PCs.

async function call(path, {method = 'GET', body, session} = {}) {
  const headers = {};
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (session) headers.Authorization = 'Bearer ' + session;
  let res;
  try {
    res = await fetch(path, {method, headers, body: body === undefined ? undefined : JSON.stringify(body)});
  } catch {
    throw new Error('連不上中繼站，請檢查網路');
  }
  const reply = await res.json().catch(() => null);
  if (!reply) throw new Error('中繼站回答 ' + res.status);
  if (!reply.ok) {
    const err = new Error(reply.msg || '中繼站回答 ' + res.status);
    err.status = res.status;
    throw err;
  }
  return reply;
}

export const pair = (code, name, device) =>
  call('/api/phone/pair', {method: 'POST', body: {code, name, device}});
export const signIn = (account, password) =>
  call('/api/account/login', {method: 'POST', body: {account, password}});
export const bind = (session, code) => call('/api/account/bind', {method: 'POST', body: {code}, session});
export const accountHosts = (session) => call('/api/account/hosts', {session});
export const ownerPhone = (session, hostId, name, device) =>
  call('/api/account/phone', {method: 'POST', body: {hostId, name, device}, session});
// What a phone may know of its PC: name, online, the quick tunnel's address, its role.
export const phoneHost = (token) => call('/api/phone/host', {session: token});

// A PC record from a relay answer that carries a token.
export const pcFrom = (reply) => ({id: reply.hostId, name: reply.hostName || reply.name || '電腦', road: 'relay',
                                   hostId: reply.hostId, token: reply.token, role: reply.role || 'owner',
                                   exp: reply.exp || 0});
