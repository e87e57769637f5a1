import { fileURLToPath, URL } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";
import { classMergeTableOf } from "./tools/class-merge-table";

// The table `cn` merges class lists by, made from the source being built.
function classMergeTable(): Plugin {
  const id = "virtual:class-merge-table";
  return {
    name: "class-merge-table",
    resolveId: (source) => (source === id ? "\0" + id : undefined),
    load: (resolved) =>
      resolved === "\0" + id
        ? `export default ${JSON.stringify(classMergeTableOf(fileURLToPath(new URL("./src", import.meta.url))))};`
        : undefined,
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), classMergeTable()],
  // `npm run dev` against a running `kestrova serve`: KESTROVA_SERVE=http://127.0.0.1:PORT
  server: process.env.KESTROVA_SERVE
    ? { proxy: { "/api": { target: process.env.KESTROVA_SERVE, changeOrigin: true } } }
    : undefined,
  // The built page is served from an embedded asset store and from the
  // loopback server, both rooted wherever index.html is: keep paths relative.
  base: "./",
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    chunkSizeWarningLimit: 2000,
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    benchmark: { include: ["bench/**/*.bench.ts"] },
  },
});
