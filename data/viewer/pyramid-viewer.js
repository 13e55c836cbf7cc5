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
    // A level is drawn while one of its pixels covers at least this many screen pixels; the
    // readout uses the same rule, so it names the tile on show.
    var kMinPixelRatio = 0.5;
    var kComposed = "velmora-compose:";

    function Pyramid(d) {
        this.d = d;
        this.cropX = d.tile.width;
        this.cropY = d.tile.height;
        this.across = d.grid.columns;
        this.down = d.grid.rows;
        this.bottomUp = d.source.row_order !== "top-down";
        this.written = {};
        this.base = Infinity;
        for (var i = 0; i < d.levels.length; ++i) {
            this.written[d.levels[i].zoom] = true;
            this.base = Math.min(this.base, d.levels[i].zoom);
        }
        this.steps = 0;
        while (this.written[this.base * Math.pow(2, this.steps + 1)])
            ++this.steps;
        // The picture's rows that no tile covers lie at its top when it is stored bottom-up.
        this.marginTop = this.bottomUp ? d.source.height - this.down * this.cropY : 0;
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
        return this.bottomUp ? this.down - z - fromTop : fromTop;
    };
    Pyramid.prototype.has = function (z, x, y) {
        return this.written[z] === true && x >= 0 && y >= 0 && x + z <= this.across && y + z <= this.down;
    };
    // The source window a tile was reduced from, in display coordinates.
    Pyramid.prototype.window = function (z, x, y) {
        var top = this.bottomUp ? this.d.source.height - this.cropY * (y + z) : this.cropY * y;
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

    function makeTileSource(pyr) {
        var width = Math.floor(pyr.across / pyr.base) * pyr.cropX;
        var height = Math.floor(pyr.down / pyr.base) * pyr.cropY;
        var source = new OSD.TileSource({
            width: width,
            height: height,
            tileWidth: pyr.cropX,
            tileHeight: pyr.cropY,
            tileOverlap: 0,
            minLevel: 0,
            maxLevel: pyr.steps
        });
        source.getTileUrl = function (level, i, j) {
            var z = pyr.zoomOf(level), t = pyr.cellTile(z, i, j);
            return t ? fileUrl(pyr.name(t.zoom, t.x, t.y)) : kComposed + level + "/" + i + "/" + j;
        };
        source.tileExists = function (level, i, j) {
            if (!OSD.TileSource.prototype.tileExists.call(this, level, i, j))
                return false;
            var z = pyr.zoomOf(level);
            return pyr.cellTile(z, i, j) !== null || pyr.baseTiles(z, i, j).length > 0;
        };
        source.downloadTileStart = function (job) {
            if (job.src.indexOf(kComposed) !== 0)
                return OSD.TileSource.prototype.downloadTileStart.call(this, job);
            composeCell(pyr, job);
        };
        source.downloadTileAbort = function (job) {
            if (job.userData.parts)
                job.userData.aborted = true;
            else
                OSD.TileSource.prototype.downloadTileAbort.call(this, job);
        };
        return source;
    }

    // Draws a cell that no tile of its zoom covers from the base tiles inside it.
    function composeCell(pyr, job) {
        var parts = job.src.slice(kComposed.length).split("/").map(Number);
        var z = pyr.zoomOf(parts[0]), i = parts[1], j = parts[2];
        var r = z / pyr.base;
        var tiles = pyr.baseTiles(z, i, j);
        var cols = Math.min(r, Math.floor(pyr.across / pyr.base) - i * r);
        var rows = Math.min(r, Math.floor(pyr.down / pyr.base) - j * r);
        var canvas = document.createElement("canvas");
        canvas.width = Math.max(1, Math.round(cols * pyr.cropX / r));
        canvas.height = Math.max(1, Math.round(rows * pyr.cropY / r));
        var context = canvas.getContext("2d");
        context.imageSmoothingEnabled = false;
        var left = tiles.length;
        var failed = false;
        job.userData.parts = tiles;
        tiles.forEach(function (t) {
            var image = new Image();
            image.onload = function () {
                if (job.userData.aborted || failed)
                    return;
                context.drawImage(image, t.p * pyr.cropX / r, t.q * pyr.cropY / r, pyr.cropX / r, pyr.cropY / r);
                if (--left === 0)
                    job.finish(context, null, "context2d");
            };
            image.onerror = function () {
                if (job.userData.aborted || failed)
                    return;
                failed = true;
                job.fail("velmora-viewer: " + pyr.name(t.zoom, t.x, t.y) + " could not be loaded", null);
            };
            image.src = fileUrl(pyr.name(t.zoom, t.x, t.y));
        });
    }

    function describe(pyr, tile) {
        var w = pyr.window(tile.zoom, tile.x, tile.y);
        return pyr.name(tile.zoom, tile.x, tile.y) + "\nzoom " + tile.zoom + "  x " + tile.x + "  y " + tile.y
            + "  window left " + w.left + "  top " + w.top + "  width " + w.width + "  height " + w.height;
    }

    // What lies under the pointer at `point` (viewer element coordinates): the source pixel and
    // the tile on show there.
    function readout(pyr, viewer, point) {
        var item = viewer.world.getItemAt(0);
        if (!item)
            return "";
        var image = item.viewerElementToImageCoordinates(point);
        var tx = image.x * pyr.base, ty = image.y * pyr.base;
        var inside = tx >= 0 && ty >= 0 && tx < item.source.dimensions.x * pyr.base
            && ty < item.source.dimensions.y * pyr.base;
        var text = "source x " + Math.floor(tx) + "  y " + Math.floor(ty + pyr.marginTop);
        if (!inside)
            return text + "  (no tile)";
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
        return text + (tile ? "  " + describe(pyr, tile) : "  (no tile)");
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
            maxImageCacheCount: 4000,
            // Tiles are small files on the local disk: many can be taken up in one frame.
            maxTilesPerFrame: 64,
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
        new OSD.MouseTracker({
            element: viewer.container,
            moveHandler: function (e) {
                readoutElement.textContent = readout(pyr, viewer, e.position);
            },
            leaveHandler: function () {
                readoutElement.textContent = pyr.d.source.file;
            }
        });
        readoutElement.textContent = pyr.d.source.file;
        viewer.addHandler("open", function () {
            viewer.canvas.focus();
        });
        return viewer;
    }

    window.VelmoraViewer = { open: open, Pyramid: Pyramid };
})();
