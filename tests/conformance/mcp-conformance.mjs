// A real MCP client (the official SDK) drives `glimmerpad --mcp` over stdio inside a private X
// display that shows two known test windows, and checks what an agent host would see. With a
// display at hand the launcher starts the application and relays every request to it.
//
//   node mcp-conformance.mjs <glimmerpad> <glimmerpad-test-window>
import assert from "node:assert/strict";
import { inflateSync } from "node:zlib";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport, getDefaultEnvironment } from "@modelcontextprotocol/sdk/client/stdio.js";
import { InitializeResultSchema } from "@modelcontextprotocol/sdk/types.js";

import { startWindow as startWindowIn, stopRecordedApp, waitFor } from "./support.mjs";

const [glimmerpad, testWindow, version] = process.argv.slice(2);
if (!glimmerpad || !testWindow) {
  console.error("usage: mcp-conformance.mjs <glimmerpad> <glimmerpad-test-window>");
  process.exit(2);
}
if (!process.env.DISPLAY) {
  console.error("mcp-conformance: needs a DISPLAY (run it through scripts/run-with-display)");
  process.exit(2);
}

const TOOL_NAMES = [
  "list_windows", "capture_window", "capture_region", "activate_window", "capture_window_region",
  "capture_annotated", "capture_diff", "start_recording", "stop_recording", "poll_recording",
  "read_frame", "get_annotations", "annotate_understanding", "get_annotation_feedback",
];
const OCR_TEXT = "Hello Conformance";

// ---- helpers ----

function startWindow(args) {
  return startWindowIn(testWindow, args, children);
}
const children = [];

// Enough of PNG to read back 8-bit grey, RGB and RGBA images.
function decodePng(buffer) {
  assert.equal(buffer.subarray(0, 8).toString("latin1"), "\x89PNG\r\n\x1a\n", "not a PNG");
  let offset = 8, width = 0, height = 0, colorType = 0;
  const idat = [];
  while (offset < buffer.length) {
    const length = buffer.readUInt32BE(offset);
    const type = buffer.toString("latin1", offset + 4, offset + 8);
    const data = buffer.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, "bit depth");
      colorType = data[9];
      assert.equal(data[12], 0, "interlaced");
    } else if (type === "IDAT") {
      idat.push(data);
    }
    offset += 12 + length;
  }
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[colorType];
  assert.ok(channels, `colour type ${colorType}`);
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? pixels[y * stride + i - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const upLeft = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let value = line[i];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft, pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      pixels[y * stride + i] = value & 0xff;
    }
  }
  return {
    width,
    height,
    // [r, g, b] of a pixel, x and y as fractions of the image size.
    at(fx, fy) {
      const x = Math.min(width - 1, Math.floor(fx * width)), y = Math.min(height - 1, Math.floor(fy * height));
      const p = (y * width + x) * channels;
      return channels < 3 ? [pixels[p], pixels[p], pixels[p]] : [pixels[p], pixels[p + 1], pixels[p + 2]];
    },
  };
}

function near(actual, expected, tolerance = 40) {
  return actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance);
}

function imageOf(item) {
  assert.equal(item.type, "image");
  assert.equal(item.mimeType, "image/png");
  return decodePng(Buffer.from(item.data, "base64"));
}

// ---- the run ----

const errors = [];
let client;
let serverStderr = "";

async function main() {
  await stopRecordedApp();  // one left behind by an interrupted run
  const quadsId = await startWindow(["--title", "Quadrant Window", "--class", "ConfQuads",
                                     "--geometry", "1200x700+40+40", "--pattern", "quadrants"]);
  // Left of the middle: the app this client launches opens its set-up wizard there on a first start.
  const textId = await startWindow(["--title", "Text Window", "--class", "ConfText",
                                    "--geometry", "640x160+20+820", "--color", "#ffffff",
                                    "--text", OCR_TEXT, "--text-size", "48"]);

  const transport = new StdioClientTransport({
    command: glimmerpad,
    args: ["--mcp"],
    env: { ...getDefaultEnvironment(), DISPLAY: process.env.DISPLAY },
    stderr: "pipe",
  });
  transport.stderr.on("data", (chunk) => { serverStderr += chunk; });
  client = new Client({ name: "glimmerpad-conformance", version: "1.0.0" });
  client.onerror = (error) => errors.push(error);

  // initialize (the SDK sends notifications/initialized afterwards: it must get no reply)
  await client.connect(transport);
  assert.deepEqual(client.getServerVersion(), { name: "glimmerpad", version });
  // Asked again with another version, the answer stays the same.
  const init = await client.request({ method: "initialize", params: {
    protocolVersion: "2025-06-18", capabilities: {}, clientInfo: { name: "again", version: "1" } } },
    InitializeResultSchema);
  assert.equal(init.protocolVersion, "2024-11-05");
  assert.deepEqual(init.serverInfo, { name: "glimmerpad", version });
  console.log("ok initialize");

  // tools/list, validated by the SDK's own schema
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), TOOL_NAMES);
  console.log("ok tools/list");

  const call = (name, args) => client.callTool({ name, arguments: args });
  const textOf = (result, i = 0) => result.content[i].text;

  // list_windows finds both test windows (polled: the window manager may still be placing them)
  const windows = await waitFor("the test windows in list_windows", async () => {
    const list = JSON.parse(textOf(await call("list_windows", {})));
    const quads = list.find((w) => w.appName === "ConfQuads");
    const text = list.find((w) => w.appName === "ConfText");
    return quads && text && quads.width === 1200 && text.width === 640 ? { quads, text } : null;
  });
  assert.equal(windows.quads.windowTitle, "Quadrant Window");
  assert.equal(windows.quads.windowId, quadsId);
  assert.equal(windows.text.windowId, textId);
  assert.deepEqual(Object.keys(windows.quads),
                   ["appName", "windowTitle", "pid", "windowId", "x", "y", "width", "height", "displayId", "displayBounds"]);
  console.log("ok list_windows");

  // capture_window: a text item and a reduced PNG that shows the window
  const capture = await call("capture_window", { app_name: "confquads" });
  assert.equal(capture.isError, undefined);
  assert.equal(capture.content.length, 2);
  assert.match(textOf(capture), /^Captured ConfQuads — Quadrant Window\.\nwindowId: \d+ {2}\(pass to annotate_understanding/);
  const shot = imageOf(capture.content[1]);
  assert.ok(Math.max(shot.width, shot.height) <= 1024, `reply image ${shot.width}x${shot.height}`);
  assert.equal(shot.width, 1024);
  assert.match(textOf(capture), new RegExp(`Returned image: ${shot.width}×${shot.height} px — `));
  assert.match(textOf(capture), /Native window: 1200×700 pt\.$/);
  const quadrants = [[0.25, 0.25, [255, 0, 0]], [0.75, 0.25, [0, 255, 0]], [0.25, 0.75, [0, 0, 255]], [0.75, 0.75, [255, 255, 0]]];
  for (const [fx, fy, color] of quadrants) {
    assert.ok(near(shot.at(fx, fy), color), `pixel at ${fx},${fy} is ${shot.at(fx, fy)}, wanted ${color}`);
  }
  console.log("ok capture_window");

  // capture_region with OCR over the text window
  const { x, y, width, height } = windows.text;
  const region = await call("capture_region", { x, y, width, height, ocr: true });
  assert.equal(region.isError, undefined, textOf(region));
  assert.ok(textOf(region).startsWith(`Captured region (${x},${y}) ${width}x${height}. Returned image: ${width}×${height} px.`), textOf(region));
  assert.match(textOf(region), new RegExp(`\n\nRecognized text:\n[^]*${OCR_TEXT}`));
  imageOf(region.content[1]);
  console.log("ok capture_region with ocr");

  // capture_annotated: a numbered region drawn into the green quadrant
  const annotated = await call("capture_annotated", {
    app_name: "ConfQuads",
    regions: [{ x: 800, y: 100, width: 300, height: 150, label: "Look here" }],
  });
  assert.equal(annotated.isError, undefined, textOf(annotated));
  assert.equal(textOf(annotated), "Captured ConfQuads - Quadrant Window (1200x700) with 1 annotation(s):\n  [1] (800,100 300x150) Look here\n");
  const marked = imageOf(annotated.content[1]);
  const inside = marked.at(950 / 1200, 175 / 700);
  assert.ok(inside[0] > 20 && inside[0] < 80 && inside[1] > 180, `tinted inside ${inside}`);
  const outline = marked.at(800 / 1200, 175 / 700);
  assert.ok(outline[0] > 180 && outline[1] < 150, `red outline ${outline}`);
  assert.ok(near(marked.at(0.95, 0.45), [0, 255, 0], 10), "outside the region stays green");
  console.log("ok capture_annotated");

  // capture_diff: first stores, then returns before and after
  const first = await call("capture_diff", { app_name: "ConfText" });
  assert.equal(first.content.length, 1);
  assert.match(textOf(first), /^Stored 'before' snapshot of ConfText \(640x160\)\. /);
  const second = await call("capture_diff", { app_name: "conftext" });
  assert.deepEqual(second.content.map((c) => c.type), ["text", "image", "text", "image"]);
  assert.match(textOf(second), /^BEFORE \(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\) and AFTER \(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ\) of ConfText \(640x160\)$/);
  assert.equal(textOf(second, 2), "--- AFTER ---");
  for (const i of [1, 3]) assert.ok(near(imageOf(second.content[i]).at(0.02, 0.05), [255, 255, 255], 10));
  console.log("ok capture_diff");

  // a bad argument is a tool error, not a protocol error
  const bad = await call("capture_region", { x: 1.5, y: 0, width: 10, height: 10 });
  assert.equal(bad.isError, true);
  assert.deepEqual(bad.content, [{ type: "text", text: "Error: Invalid arguments: x, y, width, height are all required as integers" }]);
  const unknown = await call("Capture_Window", { app_name: "x" });
  assert.equal(unknown.isError, true);
  assert.equal(textOf(unknown), "Error: Unknown tool: Capture_Window");
  console.log("ok tool errors");

  await client.ping();
  await client.close();
  assert.deepEqual(errors, [], `the client reported errors: ${errors.map(String).join("; ")}`);
  assert.ok(serverStderr.startsWith("glimmerpad: starting MCP (smart launcher)\n"), serverStderr);
  assert.match(serverStderr, /\nglimmerpad: proxying MCP to http:\/\/127\.0\.0\.1:\d+\/mcp\n/, "relayed to the app it started");
  console.log("ok no client errors");
}

try {
  await main();
  console.log("mcp-conformance: all checks passed");
} catch (error) {
  console.error("mcp-conformance: FAILED:", error);
  if (serverStderr) console.error("--- server stderr ---\n" + serverStderr);
  process.exitCode = 1;
} finally {
  try { await client?.close(); } catch {}
  for (const child of children) child.kill();
  // `--mcp` started the application in the background to relay to it: end it too.
  try { await stopRecordedApp(); } catch (error) { console.error(String(error)); process.exitCode = 1; }
}
