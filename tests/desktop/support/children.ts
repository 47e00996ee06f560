/**
 * Helper programs a desktop test starts beside the program: reading their
 * first line and stopping them.
 */
import type { ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";

const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** How long a helper program may take to print its first line. */
const FIRST_LINE_WAIT_MS = 10_000;

/** The first line a child prints, or a failure when it ends or stays silent. */
export function firstLine(child: ChildProcess, what: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    const timer = setTimeout(() => reject(new Error(`${what} printed nothing`)), FIRST_LINE_WAIT_MS);
    lines.once("line", (line) => {
      clearTimeout(timer);
      lines.close();
      resolve(line.trim());
    });
    child.once("exit", (code) => reject(new Error(`${what} ended (exit ${code})`)));
  });
}

/** Ends a child with SIGTERM, waiting up to 3 s. */
export async function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once("exit", done));
  child.kill("SIGTERM");
  await Promise.race([ended, sleep(3000)]);
}
