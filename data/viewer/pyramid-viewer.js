// Velmora's pyramid viewer: the deep-zoom library above, shown a Velmora tile pyramid through a
// tile source of its own. Written into the output folder once, as velmora-viewer.js, beside the
// pages (PREFIX + "viewer.html") that open it with their descriptor.
//
// The library's levels halve the picture from one to the next; a Velmora pyramid has zooms
// 1, 2, 3 … whose windows overlap. So the library's finest level is the finest zoom written (the
// base, 1 unless --zoom-min left it out), and each coarser one is twice the zoom before it while
// that zoom was written. At zoom z the cells that tile the view without overlap are the tiles whose
// column is a multiple of z and whose rows are counted from the top of the picture in steps of z.
// Where no such tile exists (near the right and bottom edges, where z base tiles no longer fit) the
// cell is drawn from the base zoom's tiles instead.
(function () {
    "use strict";

    var OSD = window.OpenSeadragon;
    // A level is drawn while one of its pixels covers at least this many screen pixels: coarser
    // levels take over as soon as the picture is shown smaller than it is, and fewer tiles are
    // drawn; a little under one, so that a view at 1:1 shows level 1 whatever its rounding. The
    // readout uses the same rule, so it names the tile on show.
    var kMinPixelRatio = 0.9;
    var kComposed = "velmora-compose:";

    function Pyramid(d) {
        this.d = d;
        this.cropX = d.tile.width;
        this.cropY = d.tile.height;
        this.across = d.grid.columns;
        this.down = d.grid.rows;
        this.written = {};
        this.base = Infinity;
        for (var i = 0; i < d.levels.length; ++i) {
            this.written[d.levels[i].zoom] = true;
            this.base = Math.min(this.base, d.levels[i].zoom);
        }
        this.steps = 0;
        while (this.written[this.base * Math.pow(2, this.steps + 1)])
            ++this.steps;
        // Tiles count rows from the bottom of the picture as shown, a top-down source's too (it is
        // tiled as its bottom-up twin): the rows no tile covers lie at its top.
        this.marginTop = d.source.height - this.down * this.cropY;
        // The pattern ends with the placeholders; the prefix before them is taken as it is.
        var pattern = d.name_pattern;
        var at = pattern.lastIndexOf("{zoom}");
        this.namePrefix = pattern.slice(0, at);
        this.nameRest = pattern.slice(at);
    }

    Pyramid.prototype.name = function (z, x, y) {
        return this.namePrefix + this.nameRest.replace("{zoom}", z).replace("{x}", x).replace("{y}", y);
    };
    // The tile row at zoom z whose window starts `fromTop` base-tile rows below the top of the
    // tiled part of the picture.
    Pyramid.prototype.rowAt = function (z, fromTop) {
        return this.down - z - fromTop;
    };
    Pyramid.prototype.has = function (z, x, y) {
        return this.written[z] === true && x >= 0 && y >= 0 && x + z <= this.across && y + z <= this.down;
    };
    // The source window a tile was reduced from, in display coordinates.
    Pyramid.prototype.window = function (z, x, y) {
        var top = this.d.source.height - this.cropY * (y + z);
        return { left: this.cropX * x, top: top, width: this.cropX * z, height: this.cropY * z };
    };
    // The zoom of the library's level `level`.
    Pyramid.prototype.zoomOf = function (level) {
        return this.base * Math.pow(2, this.steps - level);
    };
    // The tile that draws cell (i, j) at zoom z, or null when base tiles draw it.
    Pyramid.prototype.cellTile = function (z, i, j) {
        var x = i * z, y = this.rowAt(z, j * z);
        return this.has(z, x, y) ? { zoom: z, x: x, y: y } : null;
    };
    // The base tiles of cell (i, j) at zoom z, each with its place in the cell in base tiles.
    Pyramid.prototype.baseTiles = function (z, i, j) {
        var b = this.base, r = z / b, out = [];
        for (var q = 0; q < r; ++q) {
            for (var p = 0; p < r; ++p) {
                var x = i * z + p * b, y = this.rowAt(b, j * z + q * b);
                if (this.has(b, x, y))
                    out.push({ zoom: b, x: x, y: y, p: p, q: q });
            }
        }
        return out;
    };

    function fileUrl(name) {
        return encodeURIComponent(name);
    }

    // The library draws each of its tiles on its own at every frame, so tiles of a few dozen
    // pixels would cost it thousands of draws a frame. Its tiles are therefore blocks of about
    // 256 × 256 pixels: gx × gy cells of one zoom, each cell one Velmora tile (or, where that zoom
    // has none, the base tiles inside it), put together on a canvas once when loaded.
    function makeTileSource(pyr) {
        var gx = Math.max(1, Math.floor(256 / pyr.cropX)), gy = Math.max(1, Math.floor(256 / pyr.cropY));
        var cellsAcross = Math.floor(pyr.across / pyr.base), cellsDown = Math.floor(pyr.down / pyr.base);
        var source = new OSD.TileSource({
            width: cellsAcross * pyr.cropX,
            height: cellsDown * pyr.cropY,
            tileWidth: gx * pyr.cropX,
            tileHeight: gy * pyr.cropY,
            tileOverlap: 0,
            minLevel: 0,
            maxLevel: pyr.steps
        });
        // The cells of block (i, j) at `level`, each with the images that draw it.
        function cells(level, i, j) {
            var z = pyr.zoomOf(level), r = z / pyr.base, out = [];
            var across = Math.ceil(cellsAcross / r), down = Math.ceil(cellsDown / r);
            for (var b = 0; b < gy && j * gy + b < down; ++b) {
                for (var a = 0; a < gx && i * gx + a < across; ++a) {
                    var ci = i * gx + a, cj = j * gy + b, t = pyr.cellTile(z, ci, cj);
                    var parts = t ? [{ zoom: t.zoom, x: t.x, y: t.y, p: 0, q: 0, r: 1 }]
                                  : pyr.baseTiles(z, ci, cj).map(function (u) {
                                        return { zoom: u.zoom, x: u.x, y: u.y, p: u.p, q: u.q, r: r };
                                    });
                    out.push({ a: a, b: b, parts: parts });
                }
            }
            return out;
        }
        source.getTileUrl = function (level, i, j) {
            if (gx === 1 && gy === 1) {
                var t = pyr.cellTile(pyr.zoomOf(level), i, j);
                if (t)
                    return fileUrl(pyr.name(t.zoom, t.x, t.y));
            }
            return kComposed + level + "/" + i + "/" + j;
        };
        source.tileExists = function (level, i, j) {
            if (!OSD.TileSource.prototype.tileExists.call(this, level, i, j))
                return false;
            return cells(level, i, j).some(function (c) { return c.parts.length > 0; });
        };
        source.downloadTileStart = function (job) {
            if (job.src.indexOf(kComposed) !== 0)
                return OSD.TileSource.prototype.downloadTileStart.call(this, job);
            var at = job.src.slice(kComposed.length).split("/").map(Number);
            var level = at[0], i = at[1], j = at[2];
            var z = pyr.zoomOf(level), r = z / pyr.base;
            // The block's size in the level's pixels: a block at the right or bottom is cut.
            var width = Math.min(gx * pyr.cropX, cellsAcross * pyr.cropX / r - i * gx * pyr.cropX);
            var height = Math.min(gy * pyr.cropY, cellsDown * pyr.cropY / r - j * gy * pyr.cropY);
            compose(pyr, job, cells(level, i, j), Math.max(1, Math.ceil(width)), Math.max(1, Math.ceil(height)));
        };
        source.downloadTileAbort = function (job) {
            if (job.userData.composing)
                job.userData.aborted = true;
            else
                OSD.TileSource.prototype.downloadTileAbort.call(this, job);
        };
        return source;
    }

    // Starting an image's load holds the page's thread for up to a millisecond, a local file's
    // too (the request goes through the browser's loader), and a block of 32 × 32 tiles has 64 of
    // them: the blocks the library takes up in one frame, started together, held that frame for
    // 100 ms and more. So loads wait in a queue, and tasks of their own between frames start a few
    // milliseconds' worth at a time. The request itself is made in a microtask after the image's
    // src is set, so each next start waits for the microtasks before it to be timed with them.
    var kStartBudgetMs = 4;
    // Blocks whose loads have not all started, each { job, starts }, in the order taken up.
    var waiting = [], pumping = false;

    // The library stamps the tiles in view with the time it last looked at the view: when the view
    // has moved on, the blocks still in it start first, the earliest taken up first among them.
    function nextStart() {
        function touched(w) {
            return w.job.tile ? w.job.tile.lastTouchTime : 0;
        }
        var best = 0;
        for (var k = 1; k < waiting.length; ++k) {
            if (touched(waiting[k]) > touched(waiting[best]))
                best = k;
        }
        var block = waiting[best];
        if (block.starts.length === 1)
            waiting.splice(best, 1);
        return block.starts.shift();
    }

    function startLoads() {
        var until = performance.now() + kStartBudgetMs;
        (function next() {
            if (waiting.length === 0)
                pumping = false;
            else if (performance.now() >= until)
                setTimeout(startLoads, 0);
            else {
                nextStart()();
                Promise.resolve().then(next);
            }
        })();
    }

    function queueLoads(job, starts) {
        waiting.push({ job: job, starts: starts });
        if (!pumping) {
            pumping = true;
            setTimeout(startLoads, 0);
        }
    }

    // Draws a block's cells on a canvas of its own, each image where it lies in its cell.
    function compose(pyr, job, blockCells, width, height) {
        var canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        var context = canvas.getContext("2d");
        context.imageSmoothingEnabled = false;
        var images = [];
        blockCells.forEach(function (c) {
            c.parts.forEach(function (u) {
                images.push({ u: u, left: c.a * pyr.cropX + u.p * pyr.cropX / u.r,
                              top: c.b * pyr.cropY + u.q * pyr.cropY / u.r });
            });
        });
        var left = images.length, failed = false;
        job.userData.composing = true;
        if (left === 0) {
            job.finish(context, null, "context2d");
            return;
        }
        queueLoads(job, images.map(function (m) {
            return function () {
                if (!job.userData.aborted && !failed)
                    load(m);
            };
        }));
        function load(m) {
            var image = new Image();
            image.src = fileUrl(pyr.name(m.u.zoom, m.u.x, m.u.y));
            // Drawn when loaded, in a task between frames, which decodes it there: a tile of a few
            // dozen pixels takes microseconds, where decode() would cost each image a round trip
            // through the compositor's decoder (a 1:1 view loaded with it took 11 % more CPU).
            image.onload = function () {
                if (job.userData.aborted || failed)
                    return;
                context.drawImage(image, m.left, m.top, pyr.cropX / m.u.r, pyr.cropY / m.u.r);
                if (--left === 0)
                    job.finish(context, null, "context2d");
            };
            image.onerror = function () {
                if (job.userData.aborted || failed)
                    return;
                failed = true;
                job.fail("velmora-viewer: " + pyr.name(m.u.zoom, m.u.x, m.u.y) + " could not be loaded", null);
            };
        }
    }

    function describe(pyr, tile) {
        var w = pyr.window(tile.zoom, tile.x, tile.y);
        return pyr.name(tile.zoom, tile.x, tile.y) + "\nzoom " + tile.zoom + "  x " + tile.x + "  y " + tile.y
            + "  window left " + w.left + "  top " + w.top + "  width " + w.width + "  height " + w.height;
    }

    // What lies under the pointer at `point` (viewer element coordinates): the source pixel and
    // the tile on show there, as a text and the tile.
    function pointed(pyr, viewer, point) {
        var item = viewer.world.getItemAt(0);
        if (!item)
            return { text: "", tile: null };
        var image = item.viewerElementToImageCoordinates(point);
        var tx = image.x * pyr.base, ty = image.y * pyr.base;
        var inside = tx >= 0 && ty >= 0 && tx < item.source.dimensions.x * pyr.base
            && ty < item.source.dimensions.y * pyr.base;
        var text = "source x " + Math.floor(tx) + "  y " + Math.floor(ty + pyr.marginTop);
        if (!inside)
            return { text: text + "  (no tile)", tile: null };
        var scale = item.viewportToImageZoom(viewer.viewport.getZoom(true));
        var k = Math.ceil(Math.log2(kMinPixelRatio / scale) - 1e-9);
        k = Math.max(0, Math.min(pyr.steps, k));
        var z = pyr.base * Math.pow(2, k);
        var i = Math.floor(tx / (z * pyr.cropX)), j = Math.floor(ty / (z * pyr.cropY));
        var tile = pyr.cellTile(z, i, j);
        if (!tile) {
            var b = pyr.base;
            var x = Math.floor(tx / (b * pyr.cropX)) * b;
            var y = pyr.rowAt(b, Math.floor(ty / (b * pyr.cropY)) * b);
            tile = pyr.has(b, x, y) ? { zoom: b, x: x, y: y } : null;
        }
        return { text: text + (tile ? "  " + describe(pyr, tile) : "  (no tile)"), tile: tile };
    }

    // Outlines the tile's window on the picture, or hides the outline.
    function placeFrame(frame, pyr, viewer, tile) {
        var item = viewer.world.getItemAt(0);
        if (!tile || !item) {
            frame.style.display = "none";
            return;
        }
        var w = pyr.window(tile.zoom, tile.x, tile.y);
        var corner = item.imageToViewerElementCoordinates(
            new OSD.Point(w.left / pyr.base, (w.top - pyr.marginTop) / pyr.base));
        var far = item.imageToViewerElementCoordinates(
            new OSD.Point((w.left + w.width) / pyr.base, (w.top - pyr.marginTop + w.height) / pyr.base));
        frame.style.display = "block";
        frame.style.left = corner.x + "px";
        frame.style.top = corner.y + "px";
        frame.style.width = Math.max(0, far.x - corner.x) + "px";
        frame.style.height = Math.max(0, far.y - corner.y) + "px";
    }

    // Shows the pyramid `d` (its descriptor) in `element`, the readout in `readoutElement`.
    // Returns the viewer, with what it loaded listed in viewer.velmoraLoaded.
    function open(d, element, readoutElement) {
        if (!d.levels || d.levels.length === 0) {
            readoutElement.textContent = "This pyramid has no tiles.";
            return null;
        }
        var pyr = new Pyramid(d);
        var viewer = OSD({
            element: element,
            tileSources: makeTileSource(pyr),
            drawer: "canvas",
            showNavigationControl: false,
            crossOriginPolicy: false,
            imageSmoothingEnabled: false,
            minPixelRatio: kMinPixelRatio,
            maxImageCacheCount: 600, // blocks of up to 256 × 256: a few hundred megabytes at most
            // Taking a block up only queues its loads (see queueLoads): several can be taken up in one
            // frame.
            maxTilesPerFrame: 8,
            maxZoomPixelRatio: 32,
            visibilityRatio: 0.2,
            // Far enough out that a picture smaller than the window still shows its coarser levels.
            minZoomImageRatio: 0.2,
            gestureSettingsMouse: { clickToZoom: false, dblClickToZoom: true },
            timeout: 60000
        });
        viewer.velmoraPyramid = pyr;
        // The zoom of the finest tiles on show: coarser ones lie under them only while they load.
        viewer.velmoraShownZoom = function () {
            var item = viewer.world.getItemAt(0);
            var levels = item ? item.getTilesToDraw().map(function (t) { return t.tile.level; }) : [];
            return levels.length ? pyr.zoomOf(Math.max.apply(null, levels)) : 0;
        };
        viewer.velmoraLoaded = [];
        viewer.addHandler("tile-loaded", function (e) {
            viewer.velmoraLoaded.push(e.tile.getUrl());
        });
        var frame = document.createElement("div");
        frame.style.cssText = "position: absolute; display: none; pointer-events: none; box-sizing: border-box;"
            + " border: 1px solid #ffcc00; outline: 1px solid rgba(0, 0, 0, 0.6);";
        viewer.container.appendChild(frame);
        var pointer = null;
        function show() {
            var p = pointer ? pointed(pyr, viewer, pointer) : { text: pyr.d.source.file, tile: null };
            readoutElement.textContent = p.text;
            placeFrame(frame, pyr, viewer, p.tile);
        }
        new OSD.MouseTracker({
            element: viewer.container,
            moveHandler: function (e) {
                pointer = e.position;
                show();
            },
            leaveHandler: function () {
                pointer = null;
                show();
            }
        });
        // The view moves under a pointer held still too: by the keys, the wheel, an animation.
        viewer.addHandler("animation", show);
        readoutElement.textContent = pyr.d.source.file;
        viewer.addHandler("open", function () {
            viewer.canvas.focus();
        });
        return viewer;
    }

    window.VelmoraViewer = { open: open, Pyramid: Pyramid };
})();
