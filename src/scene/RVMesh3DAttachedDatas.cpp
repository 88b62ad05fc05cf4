/*
 * Computes the range and histograms of a data layer and manages the four typed lists of layers
 * attached to a mesh. The statistics are lazy: a getter starts the scan when it finds the range at
 * 0 to 0 or the histogram without values, and the scans read through getFloatValue, so the same
 * loops serve all value types. The container finds layers by id, keeps one current id per kind,
 * and deletes layers through their typed list. The setters of current ids work inside startModif
 * and endModif, and closing the outermost bracket sets m_colorsDirty.
 */
#include "scene/RVMesh3DAttachedDatas.h"

#include <cmath>
#include <cstring>

#include "RVMesh3D.h"

// The largest finite float. The range search starts from it and its opposite, so the first finite
// value replaces both bounds or equals them.
static const float s_largestFloat = 3.4028235e38f;

// ---- layers ----

RVMesh3DAttachedDataBase::RVMesh3DAttachedDataBase()
    : m_attachType(0), m_useLogScale(false), m_colorMode(2), m_minValueForColors(0), m_maxValueForColors(0),
      m_realMinValue(0), m_realMaxValue(0), m_hasMinusINFValue(false), m_hasPlusINFValue(false) {}

// A layer whose values are all 0 keeps the mark for not computed, so it is scanned again at each
// request, with the same result.
float RVMesh3DAttachedDataBase::getRealMinValue() const {
    if (m_realMinValue == 0 && m_realMaxValue == 0)
        computeRealMinMaxValues();
    return m_realMinValue;
}

float RVMesh3DAttachedDataBase::getRealMaxValue() const {
    if (m_realMinValue == 0 && m_realMaxValue == 0)
        computeRealMinMaxValues();
    return m_realMaxValue;
}

// The flags come from the same scan as the range, so the range tells whether they are current.
// After onBeforeArrayModif the old flags remain, but the next request renews them.
bool RVMesh3DAttachedDataBase::hasMinusINFValue() const {
    if (m_realMinValue == 0 && m_realMaxValue == 0)
        computeRealMinMaxValues();
    return m_hasMinusINFValue;
}

bool RVMesh3DAttachedDataBase::hasPlusINFValue() const {
    if (m_realMinValue == 0 && m_realMaxValue == 0)
        computeRealMinMaxValues();
    return m_hasPlusINFValue;
}

float RVMesh3DAttachedDataBase::getMinValueForColors() const {
    updateMinMaxValuesForColors();
    return m_minValueForColors;
}

float RVMesh3DAttachedDataBase::getMaxValueForColors() const {
    updateMinMaxValuesForColors();
    return m_maxValueForColors;
}

// A range with one bound at 0, such as 0 to 5, counts as set and is kept. Otherwise the real range
// is stored here, not just returned, and stays until a reset or a change of the values.
void RVMesh3DAttachedDataBase::updateMinMaxValuesForColors() const {
    if (m_minValueForColors != 0 || m_maxValueForColors != 0)
        return;
    m_minValueForColors = getRealMinValue();
    m_maxValueForColors = getRealMaxValue();
}

bool RVMesh3DAttachedDataBase::hasSpecificMinMaxForColors() const {
    return m_minValueForColors != 0 || m_maxValueForColors != 0;
}

void RVMesh3DAttachedDataBase::resetMinMaxValuesForColors() {
    m_minValueForColors = 0;
    m_maxValueForColors = 0;
}

// Call it before writing m_values. Zeroing is enough, because the getters take 0 to 0 as a request
// to scan again.
void RVMesh3DAttachedDataBase::onBeforeArrayModif() {
    m_minValueForColors = 0;
    m_maxValueForColors = 0;
    m_realMinValue = 0;
    m_realMaxValue = 0;
}

// A count of 0 stands for not computed, so a kept histogram is returned without looking at the
// values again.
const RVHistogram& RVMesh3DAttachedDataBase::getHistogram() const {
    if (m_histogram.m_numValues == 0)
        computeHistogram();
    return m_histogram;
}

const RVLogarithmicHistogram& RVMesh3DAttachedDataBase::getLogHistogram() const {
    if (m_logHistogram.m_numValues == 0)
        computeLogHistogram();
    return m_logHistogram;
}

// Without a finite value there is no range: both bounds stay 0 (so it counts as not computed) rather than
// an inverted range from the largest float down to its opposite, which would reach the colour mapping.
void RVMesh3DAttachedDataBase::computeRealMinMaxFromFloatValues(int n) const {
    m_hasMinusINFValue = false;
    m_hasPlusINFValue = false;
    float lo = s_largestFloat, hi = -s_largestFloat;
    bool anyFinite = false;
    for (int i = 0; i < n; i++) {
        const float v = getFloatValue(i);
        // Comparisons with NaN are false, so NaN takes the else branch with negative infinity. The
        // values 2, +infinity, -3 and NaN give the range -3 to 2 with both flags set.
        if (!std::isfinite(v)) {
            if (v > 0)
                m_hasPlusINFValue = true;
            else
                m_hasMinusINFValue = true;
            continue;
        }
        anyFinite = true;
        // Two separate tests, since the first finite value has to set both bounds: a lone 5 must
        // give 5 to 5.
        if (v > hi)
            hi = v;
        if (v < lo)
            lo = v;
    }
    m_realMinValue = anyFinite ? lo : 0.f;
    m_realMaxValue = anyFinite ? hi : 0.f;
}

// Twenty bins over the real range. When the range is a single value (or there is none) its width is 0;
// the bins then scale with the value instead, so that all values share one bin. A range too wide for a
// float difference is measured in double.
void RVMesh3DAttachedDataBase::computeHistogramFromFloatValues(int n) const {
    m_histogram.clear();
    const float lo = getRealMinValue(), hi = getRealMaxValue();
    m_histogram.setHistoScope(lo, hi);
    const float width = hi - lo;
    // A range from 0 to 10 gives bins of 0.5. From -3e38 to 3e38 the float width overflows to
    // infinity, and the double difference gives 3e37 instead.
    double step = double(width / 20.f);
    if (std::isinf(width))
        step = (double(hi) - double(lo)) / 20.0;
    else if (!(step > 0)) {
        // A single value of 5 gives a step of 0.25. With both bounds at 0 there is no magnitude to
        // scale by and the step is 0.1, so it stays above 0 in each case.
        const double magnitude = std::fabs(lo) > std::fabs(hi) ? std::fabs(lo) : std::fabs(hi);
        step = magnitude > 0 ? magnitude / 20.0 : double(0.1f);
    }
    m_histogram.setStepSize(step);
    for (int i = 0; i < n; i++)
        m_histogram.addValue(double(getFloatValue(i)));
    m_histogram.clean(-1);
}

// No scope or step is set here, unlike for the linear histogram, so this does not need the real
// range.
void RVMesh3DAttachedDataBase::computeLogHistogramFromFloatValues(int n) const {
    m_logHistogram.clear();
    for (int i = 0; i < n; i++)
        m_logHistogram.addValue(double(getFloatValue(i)));
    m_logHistogram.clean(-1);
}

// ---- container ----

RVMesh3DAttachedDatas::RVMesh3DAttachedDatas(RVMesh3D* mesh) : m_mesh(mesh), m_modifDepth(0), m_colorsDirty(false) {}

RVMesh3DAttachedDatas::~RVMesh3DAttachedDatas() {
    deleteAllDatas();
}

// strcmp needs two real buffers, so ids without one are settled first.
bool RVMesh3DAttachedDatas::sameId(const RVString& a, const RVString& b) {
    if (!a.m_data || !b.m_data)
        return !a.m_data && !b.m_data;
    return std::strcmp(a.m_data, b.m_data) == 0;
}

// The list is emptied after the deletions, so no pointer to a deleted layer stays in it.
template <class T> static void s_deleteList(RVArray<RVMesh3DAttachedData<T>*>& list) {
    for (int i = 0; i < list.size(); i++)
        delete list[i];
    list.clear();
}

void RVMesh3DAttachedDatas::deleteAllDatas() {
    s_deleteList(m_intDatas);
    s_deleteList(m_floatDatas);
    s_deleteList(m_doubleDatas);
    s_deleteList(m_vector3fDatas);
}

template <class T, class Pred> static void s_removeFromList(RVArray<RVMesh3DAttachedData<T>*>& list, Pred& pred) {
    // Going backwards, an erase at i affects only positions already visited. With A, B, C and both
    // B and C to remove, a forward walk would step over C once B was gone.
    for (int i = list.size() - 1; i >= 0; i--)
        if (pred(*list[i])) {
            // The pointer is read from the list, so the layer is deleted before its entry is
            // erased.
            delete list[i];
            list.erase(i);
        }
}

// The predicate sees only the base class, which lets one lambda serve all four lists. The
// definition is in this source file, so it can be instantiated only here.
template <class Pred> void RVMesh3DAttachedDatas::removeDatasIf(Pred pred) {
    s_removeFromList(m_intDatas, pred);
    s_removeFromList(m_floatDatas, pred);
    s_removeFromList(m_doubleDatas, pred);
    s_removeFromList(m_vector3fDatas, pred);
}

template <class T>
static RVMesh3DAttachedDataBase* s_findInList(const RVArray<RVMesh3DAttachedData<T>*>& list, const RVString& id) {
    for (int i = 0; i < list.size(); i++)
        if (RVMesh3DAttachedDatas::sameId(list[i]->m_id, id))
            return list[i];
    return nullptr;
}

// One id can exist in several lists, because getOrCreateAttachedData looks only in the list of its
// own type. The order of the searches then decides which layer is returned.
RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getAttachedDataBase(RVString id) {
    RVMesh3DAttachedDataBase* data = s_findInList(m_floatDatas, id);
    if (!data)
        data = s_findInList(m_intDatas, id);
    if (!data)
        data = s_findInList(m_doubleDatas, id);
    if (!data)
        data = s_findInList(m_vector3fDatas, id);
    return data;
}

// The search changes nothing, so the const version can borrow the other one.
const RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getAttachedDataBase(RVString id) const {
    return const_cast<RVMesh3DAttachedDatas*>(this)->getAttachedDataBase(id);
}

// The order differs from getAttachedDataBase: for an id held by both an int and a double layer,
// this returns the double one and that one the int one.
const RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getCurrentDataBase_(const RVString& id) const {
    const RVMesh3DAttachedDataBase* data = getAttachedData<float>(id);
    if (!data)
        data = getAttachedData<double>(id);
    if (!data)
        data = getAttachedData<int>(id);
    if (!data)
        data = getAttachedData<RVVector3f>(id);
    return data;
}

// Keeps the same order as getCurrentDataBase_, so reading and changing reach the same layer. Only
// the layer found has its ranges forgotten; a list without the id just gives null.
RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getCurrentDataBaseForModif_(const RVString& id) {
    RVMesh3DAttachedDataBase* data = getAttachedDataForModif<float>(id);
    if (!data)
        data = getAttachedDataForModif<double>(id);
    if (!data)
        data = getAttachedDataForModif<int>(id);
    if (!data)
        data = getAttachedDataForModif<RVVector3f>(id);
    return data;
}

const RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getCurrentVertexDataBase() const {
    return getCurrentDataBase_(m_currentVertexDataId);
}
const RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getCurrentTriangleDataBase() const {
    return getCurrentDataBase_(m_currentTriangleDataId);
}
const RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getCurrentUVDataBase() const {
    return getCurrentDataBase_(m_currentUVsDataId);
}
RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getCurrentVertexDataBaseForModif() {
    return getCurrentDataBaseForModif_(m_currentVertexDataId);
}
RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getCurrentTriangleDataBaseForModif() {
    return getCurrentDataBaseForModif_(m_currentTriangleDataId);
}
RVMesh3DAttachedDataBase* RVMesh3DAttachedDatas::getCurrentUVDataBaseForModif() {
    return getCurrentDataBaseForModif_(m_currentUVsDataId);
}

// The id is not checked against the layers. One that names none makes the current layer null until
// such a layer is added, and checkCurrentIds would empty it.
void RVMesh3DAttachedDatas::setCurrentVertexDataId(RVString id) {
    startModif();
    m_currentVertexDataId = id;
    endModif();
}

void RVMesh3DAttachedDatas::setCurrentTriangleDataId(RVString id) {
    startModif();
    m_currentTriangleDataId = id;
    endModif();
}

void RVMesh3DAttachedDatas::setCurrentUVsDataId(RVString id) {
    startModif();
    m_currentUVsDataId = id;
    endModif();
}

// An unknown id returns before the bracket opens, so the current ids and the colour mark stay as
// they were.
void RVMesh3DAttachedDatas::setCurrentDataIdAuto(RVString id) {
    const RVMesh3DAttachedDataBase* data = getAttachedDataBase(id);
    if (!data)
        return;
    startModif();
    const RVString empty("");
    switch (data->m_attachType) {
    case ATTACH_VERTEX:
        m_currentVertexDataId = id;
        m_currentTriangleDataId = empty;
        m_currentUVsDataId = empty;
        break;
    case ATTACH_TRIANGLE:
        m_currentTriangleDataId = id;
        m_currentVertexDataId = empty;
        m_currentUVsDataId = empty;
        break;
    case ATTACH_UV:
        m_currentUVsDataId = id;
        m_currentVertexDataId = empty;
        m_currentTriangleDataId = empty;
        break;
    // A layer of another kind, such as 0 from the default constructor, changes no current id,
    // though the bracket is still closed.
    default:
        break;
    }
    endModif();
}

// Tests only that some layer has the id, not that its kind fits. When all three are found it
// returns before the bracket, so the colours are not marked for nothing.
void RVMesh3DAttachedDatas::checkCurrentIds() {
    const bool triangleFound = getAttachedDataBase(m_currentTriangleDataId) != nullptr;
    const bool vertexFound = getAttachedDataBase(m_currentVertexDataId) != nullptr;
    const bool uvFound = getAttachedDataBase(m_currentUVsDataId) != nullptr;
    if (triangleFound && vertexFound && uvFound)
        return;
    startModif();
    const RVString empty("");
    if (!triangleFound)
        m_currentTriangleDataId = empty;
    if (!vertexFound)
        m_currentVertexDataId = empty;
    if (!uvFound)
        m_currentUVsDataId = empty;
    endModif();
}

RVMesh3DAttachedDatas& RVMesh3DAttachedDatas::startModif() {
    m_modifDepth++;
    return *this;
}

// Returns the depth left. After two starts the first end gives 1 and marks nothing, and the second
// gives 0 and marks the colours. Starts and ends must pair up: after one end too many, the next
// pair would close at -1 and mark nothing.
int RVMesh3DAttachedDatas::endModif() {
    if (--m_modifDepth == 0)
        m_colorsDirty = true;
    return m_modifDepth;
}

// Takes the id out of all four lists whatever the kind, so an int and a float layer of the same
// name go together. No bracket is opened and the current ids stay; checkCurrentIds empties those
// left without a layer.
void RVMesh3DAttachedDatas::removeAttachedData(RVString id) {
    removeDatasIf([&id](const RVMesh3DAttachedDataBase& d) { return sameId(d.m_id, id); });
}

void RVMesh3DAttachedDatas::removeAllTriangleDatas() {
    removeDatasIf([](const RVMesh3DAttachedDataBase& d) { return d.m_attachType == ATTACH_TRIANGLE; });
}

void RVMesh3DAttachedDatas::removeAllVertexDatas() {
    removeDatasIf([](const RVMesh3DAttachedDataBase& d) { return d.m_attachType == ATTACH_VERTEX; });
}

void RVMesh3DAttachedDatas::removeAllUVsDatas() {
    removeDatasIf([](const RVMesh3DAttachedDataBase& d) { return d.m_attachType == ATTACH_UV; });
}

void RVMesh3DAttachedDatas::clear() {
    removeAllVertexDatas();
    removeAllTriangleDatas();
}

// The kind is tested along with the id, so a vertex or UV layer of the same name survives.
void RVMesh3DAttachedDatas::removeCurrentTriangleData() {
    const RVString id = m_currentTriangleDataId;
    removeDatasIf(
        [&id](const RVMesh3DAttachedDataBase& d) { return d.m_attachType == ATTACH_TRIANGLE && sameId(d.m_id, id); });
}

void RVMesh3DAttachedDatas::removeCurrentVertexData() {
    const RVString id = m_currentVertexDataId;
    removeDatasIf(
        [&id](const RVMesh3DAttachedDataBase& d) { return d.m_attachType == ATTACH_VERTEX && sameId(d.m_id, id); });
}

void RVMesh3DAttachedDatas::removeCurrentUVsData() {
    const RVString id = m_currentUVsDataId;
    removeDatasIf(
        [&id](const RVMesh3DAttachedDataBase& d) { return d.m_attachType == ATTACH_UV && sameId(d.m_id, id); });
}

// -1 for a kind that has no element count, so such a layer is never judged by its size.
int RVMesh3DAttachedDatas::getNumElements(int attachType) const {
    if (!m_mesh)
        return -1;
    switch (attachType) {
    case ATTACH_TRIANGLE:
        // The array has three entries per triangle, so 12 entries make 4 triangles.
        return m_mesh->m_triangles.size() / 3;
    case ATTACH_VERTEX:
        return m_mesh->m_vertices.size();
    case ATTACH_UV:
        // UV vertices are counted by their own coordinate array, so this number can differ from
        // the vertex count.
        return m_mesh->m_UVs.coordsUV.size();
    default:
        return -1;
    }
}

template <class T>
static void s_removeBadSized(RVArray<RVMesh3DAttachedData<T>*>& list, int numTriangles, int numVertices, int numUVs) {
    for (int i = list.size() - 1; i >= 0; i--) {
        const RVMesh3DAttachedData<T>& d = *list[i];
        const int n = d.m_values.size();
        // With 12 triangles and 8 vertices, a triangle layer of 12 values stays and a vertex layer
        // of 12 goes. A layer of any other kind matches no test and stays.
        const bool bad = (d.m_attachType == ATTACH_TRIANGLE && n != numTriangles) ||
                         (d.m_attachType == ATTACH_VERTEX && n != numVertices) ||
                         (d.m_attachType == ATTACH_UV && n != numUVs);
        if (bad) {
            delete list[i];
            list.erase(i);
        }
    }
}

void RVMesh3DAttachedDatas::removeAllBadSizedDatas() {
    // Without a mesh the three counts would be -1, which no layer's size equals, and every
    // triangle, vertex and UV layer would be deleted.
    if (!m_mesh)
        return;
    startModif();
    const int nt = getNumElements(ATTACH_TRIANGLE), nv = getNumElements(ATTACH_VERTEX), nu = getNumElements(ATTACH_UV);
    s_removeBadSized(m_intDatas, nt, nv, nu);
    s_removeBadSized(m_floatDatas, nt, nv, nu);
    s_removeBadSized(m_doubleDatas, nt, nv, nu);
    s_removeBadSized(m_vector3fDatas, nt, nv, nu);
    endModif();
}

// Copies are made into a fresh list first, so running out of memory halfway leaves this container as it was.
template <class T>
static void s_copyList(RVArray<RVMesh3DAttachedData<T>*>& to, const RVArray<RVMesh3DAttachedData<T>*>& from) {
    RVArray<RVMesh3DAttachedData<T>*> copies;
    // Room is reserved up front, so push_back need not grow the array while a new layer is held by
    // nothing else.
    copies.reserve(size_t(from.size()));
    try {
        for (int i = 0; i < from.size(); i++)
            copies.push_back(new RVMesh3DAttachedData<T>(*from[i]));
    } catch (...) {
        // The copies made so far belong to nobody else, so they are deleted before the exception
        // goes on.
        s_deleteList(copies);
        throw;
    }
    // The old layers go only once all copies exist. The swap then leaves the emptied list in
    // copies, whose end deletes no layer.
    s_deleteList(to);
    to.swap(copies);
}

void RVMesh3DAttachedDatas::copy(const RVMesh3DAttachedDatas& other) {
    if (&other == this)
        return;
    s_copyList(m_intDatas, other.m_intDatas);
    s_copyList(m_floatDatas, other.m_floatDatas);
    s_copyList(m_doubleDatas, other.m_doubleDatas);
    s_copyList(m_vector3fDatas, other.m_vector3fDatas);
}

// Layers change hands by pointer, without copying. Each container keeps its m_mesh, so
// removeAllBadSizedDatas afterwards judges the received layers by the new owner's element counts.
void RVMesh3DAttachedDatas::swap(RVMesh3DAttachedDatas& other) {
    if (&other == this)
        return;
    m_intDatas.swap(other.m_intDatas);
    m_floatDatas.swap(other.m_floatDatas);
    m_doubleDatas.swap(other.m_doubleDatas);
    m_vector3fDatas.swap(other.m_vector3fDatas);
}

// The value type must match as well as the name: a KMask layer of doubles is not found here. With
// neither vertex layer present, the current vertex id is kept. One bracket covers both id changes,
// so they are marked together.
void RVMesh3DAttachedDatas::colorizeWithKarvixDatas() {
    startModif();
    if (getAttachedData<RVVector3f>("KColors"))
        m_currentVertexDataId = "KColors";
    else if (getAttachedData<float>("KMask"))
        m_currentVertexDataId = "KMask";
    // A polygroup layer whose groups are all 0 is not shown.
    const RVMesh3DAttachedData<int>* groups = getAttachedData<int>("KPolyGroups");
    // The maximum comes from the lazy scan: groups 0, 0, 3 give 3 and the layer becomes current,
    // while an empty layer gives 0 and does not.
    if (groups && groups->getRealMaxValue() > 0)
        m_currentTriangleDataId = "KPolyGroups";
    endModif();
}
