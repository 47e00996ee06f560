// The shapes of a V8 CPU profile that the benchmarks' profilers read, and how
// they name a sampled function.

export interface CallFrame {
  functionName: string;
  url: string;
  lineNumber: number;
}

export interface CpuNode {
  id: number;
  callFrame: CallFrame;
}

export interface CpuProfile {
  nodes: CpuNode[];
  samples: number[];
  timeDeltas: number[];
}

export function frameName(frame: CallFrame): string {
  return `${frame.functionName || "(anonymous)"}:${frame.lineNumber + 1}`;
}
