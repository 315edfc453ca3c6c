// How the phone reaches one PC's routes.
//
// The relay road: "/h/<hostId>/…" on the relay's origin, authorised by "Authorization: Bearer <token>".
// A browser cannot set headers on a WebSocket, so there the token goes in the query as "k" (the relay and
// the host log paths without their queries). The local road (the host's own "/app/"): the host's routes on
// the same origin, "k" added when the phone holds a token.

function queryString(query, token) {
  const pairs = Object.entries(query).filter(([, value]) => value !== undefined && value !== null);
  if (token) pairs.push(["k", token]);
  if (pairs.length === 0) return "";
  return "?" + pairs.map(([name, value]) => encodeURIComponent(name) + "=" + encodeURIComponent(value)).join("&");
}

function wsOrigin(loc) {
  return (loc.protocol === "https:" ? "wss://" : "ws://") + loc.host;
}

// pc: {road, hostId, token}; loc: window.location or {protocol, host, origin}.
export function roadFor(pc, loc) {
  const token = pc.token || "";
  if (pc.road === "relay") {
    const base = "/h/" + encodeURIComponent(pc.hostId);
    return {
      http: (path, query = {}) => base + path + queryString(query, ""),
      ws: (path, query = {}) => wsOrigin(loc) + base + path + queryString(query, token),
      headers: () => (token ? { Authorization: "Bearer " + token } : {}),
    };
  }
  if (pc.road === "local") {
    return {
      http: (path, query = {}) => path + queryString(query, token),
      ws: (path, query = {}) => wsOrigin(loc) + path + queryString(query, token),
      headers: () => ({}),
    };
  }
  throw new RangeError(`unknown road ${pc.road}`);
}

// The direct road: a WebSocket straight to the PC's quick tunnel ("https://<name>.<domain>"), the token in "k"
// as the host's guard reads it. Null when the address is not an https URL.
export function quickWs(quickUrl, path, query, token) {
  let base;
  try {
    base = new URL(quickUrl);
  } catch {
    return null;
  }
  if (base.protocol !== "https:") return null;
  return "wss://" + base.host + path + queryString(query, token);
}
