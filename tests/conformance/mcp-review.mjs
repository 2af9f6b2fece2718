// An agent's drawing reviewed by a person, end to end inside a private X display: the official
// SDK's stdio client starts `glimmerpad --mcp` with the display in its environment and calls
// `annotate_understanding`; the drawing opens for review on screen; the person (XTest) deletes
// one agent mark, writes a comment and sends; `get_annotation_feedback` then reads "submitted"
// with the comment and the agent marks' states. Twice: relayed to the running application, then,
// once the application has quit, served by the `--mcp` process itself on the display, whose
// agent recordings then keep their raw video as the application's do.
//
//   node mcp-review.mjs <glimmerpad> <glimmerpad-test-person> <glimmerpad-test-window>
//                                                                  (HOME: a home of the test's own)
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, readdirSync, rmSync, statSync } from "node:fs";
import { promisify } from "node:util";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport, getDefaultEnvironment } from "@modelcontextprotocol/sdk/client/stdio.js";

import { endpointPath, readEndpoint, startWindow, stopRecordedApp, waitFor } from "./support.mjs";

const [glimmerpad, testPerson, testWindow] = process.argv.slice(2);
if (!glimmerpad || !testPerson || !testWindow || !process.env.DISPLAY) {
  console.error("usage: mcp-review.mjs <glimmerpad> <glimmerpad-test-person> <glimmerpad-test-window>, inside a display");
  process.exit(2);
}

const TOOLBAR = "Glimmerpad Present Toolbar";
const CANVAS = "Glimmerpad Present Canvas";
const AGENT_BLUE = "#3B82F6";
// Two agent boxes on the left of the main display (the toast shows at the top middle, the
// toolbar at the bottom middle), in display pixels with scale 1; the comment goes to their right.
const KEEP = { start: { x: 300, y: 300 }, end: { x: 500, y: 400 } };
const WRONG = { start: { x: 300, y: 520 }, end: { x: 500, y: 620 } };
const ON_KEEP_EDGE = { x: 300, y: 350 };
const ON_WRONG_EDGE = { x: 300, y: 570 };
const COMMENT_AT = { x: 800, y: 700 };

const children = [];
const errors = [];
let app;
let appStderr = "";
let launcherStderr = "";
let client;

const run = promisify(execFile);
async function person(...args) {
  const { stdout } = await run(testPerson, args.map(String), { timeout: 10000 });
  return stdout.trim();
}
const focusTitle = () => person("focus");
async function isBlue(point) {
  const hex = await person("pixel", point.x, point.y);
  const [r, g, b] = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  return b > 180 && r < 120 && g < 180;
}

const call = (name, args) => client.callTool({ name, arguments: args });
const textOf = (result) => result.content[0].text;

// The person reviews the drawing on screen: deletes the wrong box, comments, sends.
async function review() {
  // The mode is up with the toolbar holding the keyboard, and the agent's boxes show.
  await waitFor("the review toolbar to take the keyboard", async () => (await focusTitle()) === TOOLBAR, 15000);
  await waitFor("the agent's box on screen", () => isBlue(ON_WRONG_EDGE));

  // A click on the wrong box selects it (agent marks are locked in review); Delete flags it
  // removed, and it disappears from the screen.
  await person("click", ON_WRONG_EDGE.x, ON_WRONG_EDGE.y);
  await person("key", "BackSpace");
  await waitFor("the deleted box to leave the screen", async () => !(await isBlue(ON_WRONG_EDGE)));
  assert.ok(await isBlue(ON_KEEP_EDGE), "the kept box still shows");

  // Review starts with the text tool: a click on an empty spot opens the comment field.
  await person("click", COMMENT_AT.x, COMMENT_AT.y);
  await waitFor("the comment field to take the keyboard", async () => (await focusTitle()) === CANVAS);
  await person("type", "fix the total");
  await person("key", "Return");
  await waitFor("the keyboard back with the toolbar", async () => (await focusTitle()) === TOOLBAR);

  // Return on the toolbar sends the feedback.
  await person("key", "Return");
}

// One drawing, from the agent's call to the feedback it reads back.
async function drawingReviewedOnScreen(where) {
  const box = (stroke, label) => ({ kind: "box", frame: { type: "display" }, color: AGENT_BLUE, strokeWidth: 6, label, ...stroke });
  const drawn = await call("annotate_understanding", {
    title: `Checkout total (${where})`,
    strokes: [box(KEEP, "total"), box(WRONG, "coupon")],
  });
  assert.equal(drawn.isError, undefined, textOf(drawn));
  assert.match(textOf(drawn), /^Annotated the screen with 2 stroke\(s\) — now editable on the present\/draw overlay/);
  const { sessionId } = JSON.parse(textOf(drawn).split("Result (JSON):\n")[1]);
  const feedback = async () => JSON.parse(textOf(await call("get_annotation_feedback", { sessionId })));

  const pending = await feedback();
  assert.equal(pending.status, "pending");
  assert.deepEqual(pending.agentStrokes.map((s) => [s.label, s.removed]), [["total", false], ["coupon", false]]);

  await review();
  const sent = await waitFor("the feedback to be sent", async () => {
    const now = await feedback();
    return now.status === "submitted" ? now : null;
  }, 20000);
  assert.deepEqual(sent.agentStrokes.map((s) => [s.kind, s.label, s.removed]),
                   [["box", "total", false], ["box", "coupon", true]]);
  assert.equal(sent.comments.length, 1);
  const [comment] = sent.comments;
  assert.equal(comment.kind, "text");
  assert.equal(comment.text, "fix the total");
  assert.equal(comment.displayIndex, 0);
  assert.ok(Math.abs(comment.x - COMMENT_AT.x / 1920) < 0.01 && Math.abs(comment.y - COMMENT_AT.y / 1080) < 0.01,
            `the comment points where it was written: ${comment.x}, ${comment.y}`);
  // The reviewed picture of the display comes with the feedback.
  const withImages = await call("get_annotation_feedback", { sessionId });
  assert.ok(withImages.content.slice(1).some((item) => item.type === "image" && item.mimeType === "image/png"),
            "the review image is attached");

  // The person closes the mode; the next drawing opens it again.
  await person("key", "Escape");
  await waitFor("the review toolbar to close", async () => (await focusTitle()) !== TOOLBAR);
  console.log(`ok reviewed on screen (${where})`);
}

async function main() {
  await stopRecordedApp();
  rmSync(endpointPath(), { force: true });

  app = spawn(glimmerpad, [], { stdio: ["ignore", "ignore", "pipe"] });
  app.stderr.on("data", (chunk) => { appStderr += chunk; });
  const record = await waitFor("the endpoint record", () => readEndpoint(), 20000);
  assert.equal(record.pid, app.pid);
  await waitFor("the host's log line", () => appStderr.includes(`glimmerpad: MCP HTTP host on ${record.url}\n`));

  // An agent host's bare environment, with the desktop's display.
  const transport = new StdioClientTransport({
    command: glimmerpad,
    args: ["--mcp"],
    env: { ...getDefaultEnvironment(), DISPLAY: process.env.DISPLAY },
    stderr: "pipe",
  });
  transport.stderr.on("data", (chunk) => { launcherStderr += chunk; });
  client = new Client({ name: "glimmerpad-review", version: "1.0.0" });
  client.onerror = (error) => errors.push(error);
  await client.connect(transport);
  assert.equal(launcherStderr,
    "glimmerpad: starting MCP (smart launcher)\n" + `glimmerpad: proxying MCP to ${record.url}\n`);

  await drawingReviewedOnScreen("application");

  // The application quits: a request it never got is served in-process (its reply says why), and
  // the launcher's own windows show the next drawing.
  const exited = new Promise((resolve) => app.on("exit", resolve));
  app.kill("SIGTERM");
  await exited;
  // A process of the person's named glimmerpad holds the application's lock (an app still
  // starting, as far as the launcher can tell): none is started, and after its wait the launcher
  // serves here. It is flock under that name: a lock that another program holds is no app.
  // In a process group of its own: flock and the command it runs end together.
  mkdirSync(`${process.env.HOME}/bin`, { recursive: true });
  const startingApp = `${process.env.HOME}/bin/glimmerpad`;
  copyFileSync("/usr/bin/flock", startingApp);
  chmodSync(startingApp, 0o755);
  const holder = spawn(startingApp, [`${process.env.HOME}/.glimmerpad/.gui.lock`, "-c", "echo held; exec sleep 600"],
                       { stdio: ["ignore", "pipe", "ignore"], detached: true });
  children.push({ kill: () => { try { process.kill(-holder.pid, "SIGKILL"); } catch {} } });
  let held = "";
  holder.stdout.on("data", (chunk) => { held += chunk; });
  await waitFor("the lock held", () => held.includes("held"));
  holder.stdout.destroy();
  holder.unref();
  const answered = await call("list_windows", {});
  assert.ok(Array.isArray(answered.content), "answered in-process");
  assert.ok(answered.content[0].text.startsWith("Note: the Glimmerpad app this session was using quit; no new one " +
                                                 "could be started (the running app's MCP host did not answer"),
            answered.content[0].text);
  await drawingReviewedOnScreen("in-process");
  // Standard error holds the launcher's own lines only: no remark of Qt's or the X server's.
  assert.equal(launcherStderr,
    "glimmerpad: starting MCP (smart launcher)\n" + `glimmerpad: proxying MCP to ${record.url}\n` +
    "glimmerpad: the app quit; starting it again\n" + "glimmerpad: app is running; waiting for its MCP host…\n" +
    "glimmerpad: app host unavailable (the running app's MCP host did not answer within 10 s) — serving MCP " +
    "in-process\n");

  // An agent recording served here keeps its raw video ("Save raw video" is on by default).
  await startWindow(testWindow, ["--title", "Mover", "--class", "ReviewMover", "--geometry", "320x240+1200+200",
                                 "--moving-block", "200"], children);
  const started = await call("start_recording", { app_name: "reviewmover", interval_ms: 100 });
  assert.equal(started.isError, undefined, textOf(started));
  const sessionDir = textOf(started).match(/^Session path: (.+)$/m)[1];
  await waitFor("a change frame", () => readdirSync(sessionDir).some((name) => name.startsWith("change-")));
  const stopped = await call("stop_recording", {});
  assert.equal(stopped.isError, undefined, textOf(stopped));
  const video = await waitFor("the raw video", () => {
    try { return statSync(`${sessionDir}/recording.mp4`); } catch { return null; }
  });
  assert.ok(video.size > 0, "recording.mp4 holds the video");
  console.log("ok in-process recording keeps its raw video");

  await client.close();
  assert.deepEqual(errors, [], `the client reported errors: ${errors.map(String).join("; ")}`);
}

try {
  await main();
  console.log("mcp-review: all checks passed");
} catch (error) {
  console.error("mcp-review: FAILED:", error);
  if (appStderr) console.error("--- app stderr ---\n" + appStderr);
  if (launcherStderr) console.error("--- launcher stderr ---\n" + launcherStderr);
  process.exitCode = 1;
} finally {
  try { await client?.close(); } catch {}
  if (app && app.exitCode === null) app.kill("SIGKILL");
  for (const child of children) child.kill();
}
