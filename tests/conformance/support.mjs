// What the Node test clients share: bounded polling, the test windows, and the application
// that a test (or the `--mcp` launcher) started in the test's home.
import { spawn, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";

// Polls `condition` until it gives a truthy value or `ms` pass; never a bare fixed sleep.
export async function waitFor(what, condition, ms = 10000) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Starts a test window and resolves with its X window id once it is mapped and painted.
export function startWindow(testWindow, args, children) {
  const child = spawn(testWindow, args, { stdio: ["ignore", "pipe", "inherit"] });
  children.push(child);
  return new Promise((resolve, reject) => {
    let output = "";
    const timer = setTimeout(() => reject(new Error(`test window ${args.join(" ")} not ready`)), 15000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const match = output.match(/^ready (\d+)$/m);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    child.on("exit", (code) => reject(new Error(`test window exited with ${code}`)));
  });
}

export function endpointPath(home = process.env.HOME) {
  return `${home}/.glimmerpad/mcp-endpoint.json`;
}

// The endpoint record, or null while there is none (or only part of one).
export function readEndpoint(home) {
  try {
    return JSON.parse(readFileSync(endpointPath(home), "utf8"));
  } catch {
    return null;
  }
}

function isRunning(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Ends the application named by the endpoint record, if one runs, and waits for it to go.
export async function stopRecordedApp(home) {
  const record = readEndpoint(home);
  if (!record || !isRunning(record.pid)) return;
  process.kill(record.pid, "SIGTERM");
  try {
    await waitFor("the application to end", () => !isRunning(record.pid), 15000);
  } catch (error) {
    // What each of its threads was doing, for the report (when a debugger is installed).
    const stacks = spawnSync("gdb", ["-batch", "-p", String(record.pid), "-ex", "thread apply all bt 30"],
                             { encoding: "utf8", timeout: 60000 });
    if (stacks.stdout) console.error("--- the application's threads ---\n" + stacks.stdout);
    process.kill(record.pid, "SIGKILL");
    throw error;
  }
}
