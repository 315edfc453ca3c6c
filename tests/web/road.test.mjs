import { test } from "node:test";
import assert from "node:assert/strict";

import { roadFor } from "../../web/lib/road.js";

const HTTPS = { protocol: "https:", host: "relay.example:8443", origin: "https://relay.example:8443" };
const HTTP = { protocol: "http:", host: "127.0.0.1:8790", origin: "http://127.0.0.1:8790" };

const RELAY = { road: "relay", hostId: "h/1 x", token: "tok+/=" };
const LOCAL = { road: "local", hostId: "ignored", token: "abc" };
const LOCAL_NO_TOKEN = { road: "local", hostId: "ignored", token: "" };

test("URLs and headers on each road", () => {
  const query = { i: 100, name: "a b&c=é" };
  const cases = [
    [RELAY, HTTPS, "http", ["/api/list"], "/h/h%2F1%20x/api/list"],
    [RELAY, HTTPS, "http", ["/shot", query], "/h/h%2F1%20x/shot?i=100&name=a%20b%26c%3D%C3%A9"],
    [RELAY, HTTPS, "ws", ["/ws", { i: 0 }], "wss://relay.example:8443/h/h%2F1%20x/ws?i=0&k=tok%2B%2F%3D"],
    [RELAY, HTTP, "ws", ["/ws"], "ws://127.0.0.1:8790/h/h%2F1%20x/ws?k=tok%2B%2F%3D"],
    [LOCAL, HTTP, "http", ["/api/list"], "/api/list?k=abc"],
    [LOCAL, HTTP, "http", ["/shot", { i: 3 }], "/shot?i=3&k=abc"],
    [LOCAL, HTTPS, "ws", ["/ws", { i: 3 }], "wss://relay.example:8443/ws?i=3&k=abc"],
    [LOCAL_NO_TOKEN, HTTP, "http", ["/api/list"], "/api/list"],
    [LOCAL_NO_TOKEN, HTTP, "http", ["/shot", { i: 1, skip: undefined }], "/shot?i=1"],
    [LOCAL_NO_TOKEN, HTTP, "ws", ["/ws", { i: 1 }], "ws://127.0.0.1:8790/ws?i=1"],
  ];
  for (const [pc, loc, kind, args, want] of cases) assert.equal(roadFor(pc, loc)[kind](...args), want, `${pc.road} ${kind} ${args[0]}`);
  assert.deepEqual(roadFor(RELAY, HTTPS).headers(), { Authorization: "Bearer tok+/=" });
  assert.deepEqual(roadFor(LOCAL, HTTP).headers(), {});
  assert.deepEqual(roadFor(LOCAL_NO_TOKEN, HTTP).headers(), {});
});

test("the URLs parse back to what went in", () => {
  const query = { i: "1", text: "中文 & ?#" };
  const ws = new URL(roadFor(RELAY, HTTPS).ws("/ws", query));
  assert.equal(ws.protocol, "wss:");
  assert.equal(decodeURIComponent(ws.pathname), "/h/h/1 x/ws");
  assert.deepEqual(Object.fromEntries(ws.searchParams), { ...query, k: RELAY.token });
  const http = new URL(roadFor(LOCAL, HTTP).http("/files", query), HTTP.origin);
  assert.deepEqual(Object.fromEntries(http.searchParams), { ...query, k: "abc" });
});

test("an unknown road is refused", () => {
  assert.throws(() => roadFor({ road: "carrier-pigeon" }, HTTP), RangeError);
});

test("the direct road goes to the quick tunnel's host with the token", async () => {
  const { quickWs } = await import("../../web/lib/road.js");
  const cases = [
    ["https://calm-river-12.trycloudflare.com", "/ws", { i: 3 }, "t0k", "wss://calm-river-12.trycloudflare.com/ws?i=3&k=t0k"],
    ["https://calm-river-12.trycloudflare.com/", "/wsdesk", { win: "w12 4" }, "a&b",
     "wss://calm-river-12.trycloudflare.com/wsdesk?win=w12%204&k=a%26b"],
    ["http://calm-river-12.trycloudflare.com", "/ws", {}, "t", null],
    ["", "/ws", {}, "t", null],
    ["not a url", "/ws", {}, "t", null],
  ];
  for (const [url, path, query, token, want] of cases) assert.equal(quickWs(url, path, query, token), want, url);
});
