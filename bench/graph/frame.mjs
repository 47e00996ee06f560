// The frame figure of bench/run graph, in Chromium: one frame of the settled
// 10,000-note graph against plain paths on the same canvas.
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { median, openBenchPage } from "../shared/benchPage.mjs";

const FRAME_TARGET = 1.5;
const here = dirname(fileURLToPath(import.meta.url));
const bench = await openBenchPage(join(here, "page"), { prefix: "corvane-bench-graph-", viewport: { width: 1000, height: 800 }, readyTimeoutMs: 120_000 });
try {
  const { ours, plain } = await bench.page.evaluate(() => window.benchResult);
  const ratio = median(ours) / median(plain);
  console.log(`# graph-frame-10k: renderer ${median(ours).toFixed(1)} ms, plain paths ${median(plain).toFixed(1)} ms (Chromium, medians of ${ours.length} frames)`);
  console.log(`graph-frame-10k: ${ratio.toFixed(2)}x (target <= ${FRAME_TARGET.toFixed(2)}x)`);
} finally {
  await bench.close();
}
