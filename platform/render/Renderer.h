#pragma once
// The forward renderer: the scene's MeshRenderers lit by the main DirectionalLight with a
// shadow map, camera-facing Billboards, then the UI draw list on top. It needs a current
// OpenGL 3.3 core context (the window system owns it); without a window nothing here runs.
#include <array>
#include <chrono>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/render/DrawList2D.h"
#include "platform/render/Frustum.h"
#include "platform/render/Image.h"
#include "platform/render/Mesh.h"
#include "platform/render/SceneScale.h"

namespace kw {

class Billboard;
class Camera;
class DirectionalLight;
class Engine;
class MeshRenderer;
class RenderLists;

struct RendererSettings {
  int shadowMapSize = 2048;  ///< texels per side; 0 turns shadows off
  int multisamples = 0;      ///< antialiasing samples of an offscreen target; 0: none
  /// Antialiasing after the fact, without multisampling: edges found in the finished 3D are
  /// smoothed as it goes onto the window (a few lookups a pixel; used when multisamples is 0).
  bool smoothEdges = false;
  /// Keep the still casters' shadow map between frames (drawn again when the light, the box
  /// or one of them changed) and draw the moving ones over a copy of it when they move.
  bool shadowsOnChange = false;
  bool wideShadowFilter = true;  ///< 3 x 3 filtered shadow edges; else one unfiltered tap (hard edges)
  /// With the wide filter: 2 x 2 filtered lookups, not 3 x 3 (a software rasteriser pays four
  /// texel reads for each).
  bool fourTapShadows = false;
  int shadowDepthBits = 24;  ///< bits per shadow-map texel: 16 or 24
  float sceneScale = 1.0f;   ///< 3D resolution as a fraction of the window's (the UI stays sharp)
  /// Flush after this many 3D draw calls; 0: never. A software rasteriser bins a whole pass
  /// before drawing it, and the first frame's bins grow large (docs/costs.md).
  int flushEvery = 0;
  /// Whether the window's framebuffer has a depth buffer. Without one (it costs a software
  /// rasteriser memory, and is unused whenever the 3D goes through an offscreen target) the
  /// 3D is always drawn offscreen, at full size when it is neither scaled nor antialiased.
  bool windowDepth = true;
  /// How far (pixels of the 3D target, or shadow-map texels) a mesh's outline may move when a
  /// coarser stand-in (`Mesh::coarser`) is drawn in its place; 0 always draws the full mesh.
  float detailTolerance = 0.0f;
  /// The 3D's scale follows the frame times told to noteFrameTime (SceneScale.h): from
  /// `sceneScale` down to the floor below, changing in steps and seldom.
  bool adaptiveScale = false;
  /// The floor, in rows of the 3D target: never fewer than this (nor than the window's), so
  /// that a tall window still reads as the default one does at low quality.
  int minSceneRows = 672;
  float targetFrameMs = 15.0f;  ///< ms of work a frame that the scale aims under
  /// ms of the display's interval when the times told are those between frames it paces (a
  /// browser's animation frames), not the frame's work; 0: they are the work. Such a time is
  /// never under the interval, so a second of frames at it is the room to go up.
  float framePaceMs = 0.0f;
};

struct QualityProfile;

/// The renderer's settings a quality profile asks for; what the window knows (its depth,
/// the frame's pacing) is the window's to add.
RendererSettings rendererSettingsFor(const QualityProfile& profile);

class Renderer {
 public:
  Renderer() = default;
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  /// Loads the entry points through `lookup` and builds shaders; false with `error`.
  bool init(void* (*lookup)(const char*), const RendererSettings& settings, std::string& error);
  /// Draws one frame of `engine`'s scene and `ui` into the current framebuffer.
  void draw(Engine& engine, const DrawList2D& ui, int width, int height);
  /// The framebuffer's pixels, first row at the top, alpha forced opaque.
  void readPixels(int width, int height, ImageData& out) const;

  /// Frees the GPU objects; the context must still be current. The destructor calls it.
  void shutdown() { release(); }
  /// Triangles of the last frame's meshes in the camera's pass (stand-ins counted as drawn).
  int lastViewTriangles() const { return viewTriangles_; }
  /// Draw calls of the last frame: shadow map, scene, billboards and UI.
  int lastDrawCalls() const { return drawCalls_; }
  /// Frames whose shadow map changed (still or moving casters drawn; the others reused it).
  uint64_t shadowPasses() const { return shadowPasses_; }
  const RendererSettings& settings() const { return settings_; }
  /// One frame's work in ms (waits for pacing left out) over `seconds` of clock time: what
  /// an adaptive scale is chosen from.
  void noteFrameTime(double workMs, double seconds);
  /// The fraction of the window's resolution the next frame's 3D is drawn at.
  float sceneScale() const { return scale_; }
  /// The frame's passes, timed when asked (setPassTiming): each then ends waiting for the
  /// GPU, so the frame is slower, but each pass's own cost shows. For benchmarks.
  enum Pass { PassCull, PassShadows, PassScene, PassBillboards, PassUi, PassComposite, PassPresent, PassCount };
  /// Starts (from zero) or stops timing the passes.
  void setPassTiming(bool on);
  /// Ends `pass` when timing (-1: only marks where the next one starts). The window marks
  /// its present (the swap) this way.
  void markPass(int pass);
  /// Mean ms of `pass` per frame drawn since timing started.
  double passMs(Pass pass) const;
  /// UI pixels drawn again in the last frame (tiles whose draw commands changed).
  int64_t lastUiPixelsDrawn() const { return uiPixelsDrawn_; }

 private:
  struct GpuMesh {
    std::weak_ptr<const Mesh> source;
    uint64_t version = 0;
    unsigned vao = 0, vbo = 0, ibo = 0;
    glm::vec3 center{0};  ///< bounding sphere in the mesh's own space, about the box's centre
    float radius = 0.0f;
    glm::vec3 halfSize{0};  ///< half the bounding box
  };
  struct GpuTexture {
    std::weak_ptr<const ImageData> source;
    uint64_t version = 0;
    unsigned id = 0;
    uint64_t stamp = 0;  ///< which upload this is (a cached UI tile drawn with it knows it)
  };
  struct DrawItem {
    glm::mat4 model;
    const GpuMesh* gpu;  ///< the full mesh (its bounds are the item's)
    const Mesh* mesh;
    const GpuMesh* viewGpu;  ///< what the camera pass draws: the full mesh or a stand-in
    const Mesh* viewMesh;
    const MeshRenderer* renderer;
    glm::vec3 center;  ///< bounding sphere in world space
    float radius;
    float bottom;   ///< lowest y of the bounding box in world space
    bool mirrored;  ///< the model matrix turns the mesh inside out (a negative scale)
  };
  struct Translucent {
    float distance;  ///< m from the eye
    const DrawItem* item;
    size_t subMesh;
  };
  /// What one frame's passes share: the eye, the light and the scene target's size.
  struct FrameView {
    Camera* camera = nullptr;
    DirectionalLight* light = nullptr;
    Color clear;
    glm::mat4 view{1}, proj{1}, viewProj{1};
    glm::vec3 eye{0};
    Frustum sight;
    int sceneW = 1, sceneH = 1;  ///< px of the 3D target
    glm::vec3 lightDir{0, -1, 0};
    glm::mat4 lightViewProj{1};
    bool shadows = false;
  };
  /// One instance of a mesh in an instanced draw: what the lit and depth programs read per
  /// instance (the depth program only the placement).
  struct Instance {
    glm::mat4 model;
    glm::vec3 normal[3];  ///< columns of the normal matrix
    glm::vec4 color;
    float shadows;  ///< 1: receives shadows
  };
  /// A sub-mesh of an item to draw (`subMesh` < 0: the whole mesh, as the shadow pass draws it).
  struct Piece {
    const GpuMesh* gpu;
    const Mesh* mesh;
    const DrawItem* item;
    int subMesh;
    int cull;  ///< face culling it needs: see cullWant
    float distance;
  };
  /// Pieces of one mesh, sub-mesh and culling drawn in one call: instances first..first+count.
  struct Batch {
    const GpuMesh* gpu;
    const Mesh* mesh;
    int subMesh;
    int cull;
    size_t first, count;
    float nearest;
  };
  struct SpriteVertex {
    glm::vec3 position;
    glm::vec2 uv;
    glm::vec4 color;
  };

  /// The frame's passes, in order (see draw).
  void collectItems(const RenderLists& lists);
  void cullToView(const FrameView& f);
  void updateShadowMap(FrameView& f);
  void drawScene(const FrameView& f);
  void drawBillboards(const FrameView& f);
  /// Draws the tiles of the UI's cached target whose quads changed since the last frame.
  void drawUi(const DrawList2D& ui, int width, int height);
  /// The finished 3D (scaled up, edges smoothed when asked) and the cached UI over it, onto
  /// the window in one pass; `fbo` 0: the 3D is already there.
  void composite(const DrawList2D& ui, unsigned fbo, int sceneW, int sceneH, int width, int height);
  /// The quads of `ui` that touch `area` (px: x0, y0, x1, y1), as placed by drawUi.
  void drawUiQuads(const DrawList2D& ui, const glm::ivec4& area, const glm::mat4& matrix);

  const GpuMesh* upload(const std::shared_ptr<const Mesh>& mesh);
  unsigned texture(const std::shared_ptr<const ImageData>& image);
  void prune();
  void drawSprites(const std::vector<SpriteVertex>& vertices, const std::vector<unsigned>& textures,
                   const glm::mat4& matrix, unsigned program = 0);
  void release();
  /// The offscreen target the 3D scene is drawn into at this size (made or remade): with
  /// antialiasing or a reduced scene scale; 0 when the scene goes straight to the window.
  unsigned target(int width, int height);
  /// A depth texture of the shadow map's size and a framebuffer drawing into it; false (and
  /// both 0) when the GPU cannot draw into one. `compare`: sampled as a shadow map.
  bool makeDepthMap(int format, int filter, bool compare, unsigned& fbo, unsigned& texture);
  void releaseTarget();
  /// The UI's cached target at the window's size (made or remade); false when it cannot be.
  bool uiTarget(int width, int height);
  void releaseUiTarget();
  /// Where the scale is now, for a window `height` rows high (the floor follows it).
  float currentScale(int height);
  /// Whether the item moved (placement or mesh) in the last `kStillFrames` frames.
  bool moved(const DrawItem& it);
  /// The texels of the shadow map that each of `casters` can cover, as x0, y0, x1, y1, into
  /// `out` (those wholly outside the map left out).
  void mapAreas(const std::vector<const DrawItem*>& casters, const glm::mat4& lightViewProj,
                std::vector<glm::ivec4>& out) const;
  /// Gives `areas` of the live shadow map the still casters' depth again.
  void restoreStill(const std::vector<glm::ivec4>& areas);
  /// Draws `casters` into the depth target `fbo`, after clearing it when `clear`.
  void drawShadowMap(unsigned fbo, const std::vector<const DrawItem*>& casters, const glm::mat4& lightViewProj,
                     bool clear = true);
  void flushNow();  ///< every `flushEvery` draw calls
  /// Leaves out the faces turned away from the eye for a `closed` mesh; `eyeMirrored`: the
  /// eye's matrix turns the world inside out (face winding is judged in the eye's space).
  void cullFor(bool closed, bool mirrored, bool eyeMirrored) { setCulling(cullWant(closed, mirrored, eyeMirrored)); }
  static int cullWant(bool closed, bool mirrored, bool eyeMirrored);
  void setCulling(int want);
  /// Groups `pieces_` (sorted in place) into `batches_` of one mesh, sub-mesh and culling
  /// each, the batch with the nearest piece first and its pieces near to far, and appends
  /// their instances to `instances_` in that order (`lit`: with normal, colour and shadows).
  void batchPieces(bool lit, bool shadows);
  /// Uploads `instances_` for the draws that follow.
  void uploadInstances();
  /// One instanced draw per batch in `batches_` [from, to); returns the triangles drawn.
  int drawBatches(size_t from, size_t to);
  /// The coarsest of the item's meshes whose outline moves by at most the tolerance when its
  /// bounding radius covers `radius` pixels or texels; the full mesh when none does.
  std::pair<const GpuMesh*, const Mesh*> detail(const DrawItem& it, float radius);

  bool ready_ = false;
  RendererSettings settings_;
  unsigned litProgram_ = 0, depthProgram_ = 0, spriteProgram_ = 0;
  unsigned copyProgram_ = 0, compositeProgram_ = 0;  ///< the passes onto the window (RendererComposite.cpp)
  unsigned restoreProgram_ = 0;  ///< copies the still map's depth into the live one (on-change mode)
  unsigned shadowFbo_ = 0, shadowTexture_ = 0;
  unsigned spriteVao_ = 0, spriteVbo_ = 0;
  unsigned whiteTexture_ = 0, clearTexture_ = 0;
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<const ImageData*, GpuTexture> textures_;
  int drawCalls_ = 0;
  int viewTriangles_ = 0;
  int culling_ = 0;  ///< face culling now: 0 off, else the winding of front faces
  const Engine* listsEngine_ = nullptr;
  const RenderLists* lists_ = nullptr;
  // Per-frame scratch, kept for its capacity.
  std::vector<DrawItem> items_;
  std::vector<const Billboard*> billboards_;
  std::vector<Translucent> translucent_;
  std::vector<const DrawItem*> shadowItems_;  ///< casters drawn into the map every time it changes
  std::vector<Piece> pieces_;
  std::vector<Batch> batches_;
  std::vector<Instance> instances_;
  unsigned instanceVbo_ = 0;
  std::vector<SpriteVertex> spriteVertices_;
  std::vector<unsigned> spriteTextures_;

  struct Caster {
    const MeshRenderer* renderer;
    const Mesh* mesh;
    uint64_t meshVersion;
    glm::mat4 model;
    bool operator==(const Caster&) const = default;
  };
  /// A caster that stood still this long joins the cached map of still ones (half a second
  /// at 60 fps: something that stops and starts again costs two redraws, not one a frame).
  static constexpr uint64_t kStillFrames = 30;
  uint64_t frame_ = 0;
  std::vector<Caster> casters_, castersDrawn_;       ///< moving casters: this frame's, and those in the map
  std::vector<Caster> staticCasters_, staticDrawn_;  ///< still ones: this frame's, and those in the cache
  std::vector<const DrawItem*> staticItems_;
  std::vector<const DrawItem*> inView_;  ///< items the camera may see
  float lowestInView_ = 0.0f;            ///< m, lowest point of them: where shadows stop
  glm::mat4 staticViewProj_{0.0f};
  bool staticValid_ = false;
  std::vector<glm::ivec4> moverAreas_;          ///< where the moving casters are in the live map
  unsigned staticFbo_ = 0, staticTexture_ = 0;  ///< the still casters' map (on-change mode)
  uint64_t shadowPasses_ = 0;
  unsigned msaaFbo_ = 0, msaaColor_ = 0, msaaDepth_ = 0;
  int msaaWidth_ = 0, msaaHeight_ = 0;
  unsigned sceneColor_ = 0;  ///< the target's colour when it is only scaled, not multisampled

  // The 3D's scale: the target is made at the top scale, and a lower one draws into its corner.
  SceneScaleController scaler_;
  int scalerRows_ = 0;  ///< window height the controller's floor was set for
  float scale_ = 1.0f;

  // The UI, kept in a target of its own (premultiplied colour) and drawn again only where
  // the quads over a tile changed: each tile keeps a hash of the quads that touch it.
  static constexpr int kUiTile = 64;  ///< px per side
  unsigned uiFbo_ = 0, uiColor_ = 0;
  int uiWidth_ = 0, uiHeight_ = 0, uiCols_ = 0, uiRows_ = 0;
  bool uiTargetRefused_ = false;
  std::vector<uint64_t> tileHashes_, tileHashesNow_;
  struct UiPlaced {
    glm::ivec4 box;  ///< pixels it may touch: x0, y0, x1, y1 (exclusive)
    unsigned texture;
  };
  std::vector<UiPlaced> uiPlaced_;
  std::vector<glm::ivec4> dirtyRects_;  ///< px, x0, y0, x1, y1 (exclusive): tiles to draw again
  std::vector<glm::ivec4> uiRects_;     ///< the same, of tiles with any UI in them
  std::vector<glm::ivec4> sceneRects_;  ///< and of those without
  /// Rectangles covering the tiles for which `pick(tile index)` holds, into `out`.
  template <typename Pick>
  void tileRects(Pick pick, int width, int height, std::vector<glm::ivec4>& out) const;
  int64_t uiPixelsDrawn_ = 0;
  bool timing_ = false;
  uint64_t timedFrames_ = 0;
  std::array<double, PassCount> passSeconds_{};
  std::chrono::steady_clock::time_point passMark_{};
  uint64_t textureStamp_ = 0;    ///< what texture() returned last: unique to each upload
  uint64_t textureUploads_ = 0;  ///< uploads so far, to stamp them
};

}  // namespace kw
