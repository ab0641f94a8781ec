import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// The native side serves exactly three files (the page, one script, one style sheet) and the
// content-security policy allows scripts from 'self' only, so the build must not split chunks,
// inline scripts or emit extra assets.
export default defineConfig({
  plugins: [react()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    sourcemap: false,
    target: "es2022",
    rollupOptions: {
      output: {
        codeSplitting: false,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test-setup.ts"],
    restoreMocks: true,
    // First tests of a file pay for starting jsdom; a busy build machine can take seconds for it.
    testTimeout: 30000,
  },
});
