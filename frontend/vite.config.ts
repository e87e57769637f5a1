import { fileURLToPath, URL } from "node:url";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import type { Plugin, Rollup } from "vite";
import { defineConfig } from "vitest/config";

// The pages' own chunks, which the router loads when a page opens.
const PAGES: Record<string, string> = {
  home: "/src/pages/home/HomePage.tsx",
  overview: "/src/pages/driver/OverviewPage.tsx",
  weeks: "/src/pages/weeks/WeeksPage.tsx",
  day: "/src/pages/day/DayPage.tsx",
  print: "/src/pages/print/PrintWeekPage.tsx",
};

/**
 * Tells index.html which files hold each page's code (its chunk and the
 * chunks that one imports), so that the open page's code is fetched and
 * compiled while the main chunk still runs instead of after it.
 */
function pageChunks(): Plugin {
  return {
    name: "kestrova-page-chunks",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, { bundle }) {
        if (!bundle) return html;
        const chunks = Object.values(bundle).filter((c): c is Rollup.OutputChunk => c.type === "chunk");
        const byFile = new Map(chunks.map((c) => [c.fileName, c]));
        const files: Record<string, string[]> = {};
        for (const [page, path] of Object.entries(PAGES)) {
          const chunk = chunks.find((c) => c.facadeModuleId?.endsWith(path));
          if (!chunk) throw new Error(`no chunk holds the page ${path}`);
          const seen = new Set<string>();
          const visit = (c: Rollup.OutputChunk) => {
            if (c.isEntry || seen.has(c.fileName)) return;
            seen.add(c.fileName);
            for (const f of c.imports) {
              const next = byFile.get(f);
              if (next) visit(next);
            }
          };
          visit(chunk);
          files[page] = [...seen];
        }
        return {
          html,
          tags: [{ tag: "script", children: `window.__kestrovaPageChunks=${JSON.stringify(files)}`, injectTo: "head-prepend" }],
        };
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), tailwindcss(), pageChunks()],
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
