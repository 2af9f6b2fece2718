// The agent bridge end to end, inside a private X display: the application runs with its
// loopback host; the official SDK's HTTP client talks to the host directly; `glimmerpad --mcp`
// started with the SDK's default environment (no DISPLAY) relays every request to the
// application; and when the application stops mid-session the launcher answers the failed
// request with an error and serves the rest in its own process.
//
//   node mcp-bridge.mjs <glimmerpad> <glimmerpad-test-window>     (HOME: a home of the test's own)
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { rmSync, statSync } from "node:fs";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport, getDefaultEnvironment } from "@modelcontextprotocol/sdk/client/stdio.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

import { endpointPath, readEndpoint, startWindow, stopRecordedApp, waitFor } from "./support.mjs";

const [glimmerpad, testWindow, version] = process.argv.slice(2);
if (!glimmerpad || !testWindow || !process.env.DISPLAY) {
  console.error("usage: mcp-bridge.mjs <glimmerpad> <glimmerpad-test-window>, inside a display");
  process.exit(2);
}

const children = [];
const errors = [];
let app;
let appStderr = "";
let launcherStderr = "";
let stdioClient;

function listedWindows(result) {
  assert.equal(result.isError, undefined, result.content?.[0]?.text);
  return JSON.parse(result.content[0].text);
}

async function main() {
  await stopRecordedApp();
  rmSync(endpointPath(), { force: true });
  const windowId = await startWindow(testWindow, ["--title", "Bridge Window", "--class", "BridgeQuads",
                                                  "--geometry", "400x300+60+60", "--pattern", "quadrants"], children);

  app = spawn(glimmerpad, [], { stdio: ["ignore", "ignore", "pipe"] });
  app.stderr.on("data", (chunk) => { appStderr += chunk; });
  const record = await waitFor("the endpoint record", () => readEndpoint(), 20000);
  assert.equal(record.pid, app.pid);
  assert.match(record.url, /^http:\/\/127\.0\.0\.1:\d+\/mcp$/);
  assert.equal(record.url, `http://127.0.0.1:${record.port}/mcp`);
  assert.match(record.token, /^[0-9a-f]{64}$/);
  assert.equal(statSync(endpointPath()).mode & 0o777, 0o600);
  await waitFor("the host's log line", () => appStderr.includes(`glimmerpad: MCP HTTP host on ${record.url}\n`));
  console.log("ok app and endpoint record");

  // The SDK's HTTP client, with the token in its Authorization header.
  const http = new Client({ name: "glimmerpad-bridge-http", version: "1.0.0" });
  http.onerror = (error) => errors.push(error);
  await http.connect(new StreamableHTTPClientTransport(new URL(record.url), {
    requestInit: { headers: { Authorization: `Bearer ${record.token}` } },
  }));
  assert.deepEqual(http.getServerVersion(), { name: "glimmerpad", version });
  assert.equal((await http.listTools()).tools.length, 14);
  const overHttp = await waitFor("the test window over HTTP", async () =>
    listedWindows(await http.callTool({ name: "list_windows", arguments: {} })).find((w) => w.appName === "BridgeQuads"));
  assert.equal(overHttp.windowId, windowId);
  await http.close();
  const refused = new Client({ name: "glimmerpad-bridge-refused", version: "1.0.0" });
  await assert.rejects(refused.connect(new StreamableHTTPClientTransport(new URL(record.url), {
    requestInit: { headers: { Authorization: "Bearer " + "0".repeat(64) } },
  })));
  console.log("ok HTTP client");

  // The launcher as an agent host starts it: the SDK's default environment has no DISPLAY, so
  // only the application can list the test window.
  const transport = new StdioClientTransport({ command: glimmerpad, args: ["--mcp"], env: getDefaultEnvironment(), stderr: "pipe" });
  transport.stderr.on("data", (chunk) => { launcherStderr += chunk; });
  stdioClient = new Client({ name: "glimmerpad-bridge-stdio", version: "1.0.0" });
  stdioClient.onerror = (error) => errors.push(error);
  await stdioClient.connect(transport);
  const relayed = listedWindows(await stdioClient.callTool({ name: "list_windows", arguments: {} }));
  assert.equal(relayed.find((w) => w.appName === "BridgeQuads")?.windowId, windowId);
  assert.equal((await stdioClient.listTools()).tools.length, 14);
  await stdioClient.ping();
  assert.equal(launcherStderr,
    "glimmerpad: starting MCP (smart launcher)\n" + `glimmerpad: proxying MCP to ${record.url}\n`);
  console.log("ok launcher relays to the app");

  // The application quits mid-session.
  const exited = new Promise((resolve) => app.on("exit", resolve));
  app.kill("SIGTERM");
  await exited;
  // A request the app never got goes to a new app; without a display (the SDK's environment) and
  // without a service unit none can be started, so it is served in-process, and its reply first
  // says so: the agent is told nothing untrue.
  const afterQuit = await stdioClient.callTool({ name: "list_windows", arguments: {} });
  assert.ok(Array.isArray(afterQuit.content), "answered in-process");
  assert.ok(afterQuit.content[0].text.startsWith(
    "Note: the Glimmerpad app this session was using quit; no new one could be started (no display"), afterQuit.content[0].text);
  assert.ok(launcherStderr.endsWith(
    "glimmerpad: the app quit; starting it again\n" +
    "glimmerpad: launching app for shared-state MCP…\n" +
    "glimmerpad: app host unavailable (no display (DISPLAY is unset) and no glimmerpad.service user unit is " +
    "installed) — serving MCP in-process\n"), launcherStderr);
  const inProcess = await stdioClient.callTool({ name: "capture_region", arguments: { x: 0, y: 0, width: 10, height: 10 } });
  assert.ok(Array.isArray(inProcess.content), "answered in-process");
  await stdioClient.ping();
  await stdioClient.close();
  assert.deepEqual(errors, [], `the clients reported errors: ${errors.map(String).join("; ")}`);
  assert.ok(!appStderr.includes(record.token) && !launcherStderr.includes(record.token), "the token is never logged");
  console.log("ok in-process after the app quit");
}

try {
  await main();
  console.log("mcp-bridge: all checks passed");
} catch (error) {
  console.error("mcp-bridge: FAILED:", error);
  if (appStderr) console.error("--- app stderr ---\n" + appStderr);
  if (launcherStderr) console.error("--- launcher stderr ---\n" + launcherStderr);
  process.exitCode = 1;
} finally {
  try { await stdioClient?.close(); } catch {}
  if (app && app.exitCode === null) app.kill("SIGKILL");
  for (const child of children) child.kill();
}
